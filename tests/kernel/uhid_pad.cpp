/*
 * Plays a HID pad through /dev/uhid. The constructor creates the device and starts a thread that
 * takes the host's output reports, joins their chunks into messages for the pad model, and sends
 * the model's replies and pen reports back as input reports. The thread and its callers share the
 * pen hold, the record of pen bytes and the published node under send_mutex. Removal can start on
 * the thread or in Unplug, and takes effect once.
 */
#include "uhid_pad.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace kernel_test {
namespace {

constexpr size_t REPORT_SIZE = 64;
// The first byte of each report is the chunk header, which leaves 63 for the message.
constexpr size_t CHUNK_SIZE = REPORT_SIZE - 1;
constexpr uint8_t MORE_FOLLOWS = 0x80;
// The header's low seven bits count the message bytes in the chunk; its top bit says that another
// chunk follows.
constexpr uint8_t COUNT_MASK = 0x7F;
// Pen reports go out in messages of whole 5-byte reports that fit one chunk.
constexpr size_t PEN_MESSAGE_SIZE = 60;
constexpr int POLL_INTERVAL_MS = 5;
constexpr uint16_t BUS_USB_ID = 0x03;

// Vendor-defined usage page, one application collection, 64 bytes in and
// 64 bytes out, no report ids.
constexpr uint8_t REPORT_DESCRIPTOR[] = {
    0x06, 0x00, 0xFF,  // usage page (vendor defined 0xFF00)
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection (application)
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size 8
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage 1
    0x81, 0x02,        //   input (data, variable, absolute)
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage 1
    0x91, 0x02,        //   output (data, variable, absolute)
    0xC0,              // end collection
};

// Sets apart the pads of one process, while the process id in the name sets apart test programs
// running at once. Atomic, since pads may be made on several threads.
std::atomic<int> pads_made{0};

bool WriteEvent(int fd, const uhid_event& event) {
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

// Writes at most room - 1 bytes and no terminator for text that long, so the destination must be
// zeroed beforehand, as the value-initialized event is.
void CopyText(char* destination, size_t room, const std::string& text) {
    std::strncpy(destination, text.c_str(), room - 1);
}

bool UeventHasLine(const std::filesystem::path& uevent_path, const std::string& line) {
    std::ifstream uevent(uevent_path);
    std::string text;
    while (std::getline(uevent, text)) {
        if (text == line) {
            return true;
        }
    }
    return false;
}

// The sysfs name (hidrawN) of the hidraw device whose HID_UNIQ is this, or "".
std::string HidrawNameOf(const std::string& unique_name) {
    const std::string wanted = "HID_UNIQ=" + unique_name;
    std::error_code error;
    // With the error code given, a missing /sys/class/hidraw makes an empty range instead of an
    // exception, and the answer is "".
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        if (UeventHasLine(entry.path() / "device" / "uevent", wanted)) {
            return entry.path().filename();
        }
    }
    return {};
}

}  // namespace

UhidPad::UhidPad(uint16_t vendor_id, uint16_t product_id, padsim::PadConfig config)
    : model(std::move(config)),
      unique_name("tavro-kernel-pad-" + std::to_string(getpid()) + "-" + std::to_string(pads_made++)) {
    uhid_fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (uhid_fd < 0) {
        return;
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    CopyText(reinterpret_cast<char*>(event.u.create2.name), sizeof event.u.create2.name, "Tavro kernel test pad");
    CopyText(reinterpret_cast<char*>(event.u.create2.uniq), sizeof event.u.create2.uniq, unique_name);
    event.u.create2.rd_size = sizeof REPORT_DESCRIPTOR;
    event.u.create2.bus = BUS_USB_ID;
    event.u.create2.vendor = vendor_id;
    event.u.create2.product = product_id;
    std::memcpy(event.u.create2.rd_data, REPORT_DESCRIPTOR, sizeof REPORT_DESCRIPTOR);
    created = WriteEvent(uhid_fd, event);
    if (created) {
        // Started last, because the thread uses the descriptor and Destroy reads created. When the
        // open or the create event fails there is no thread, and Created stays false.
        server = std::thread([this] { Serve(); });
    }
}

UhidPad::~UhidPad() {
    // Joins the thread before the descriptor is closed; otherwise Serve could poll a closed or
    // reused number.
    Unplug();
    if (uhid_fd >= 0) {
        close(uhid_fd);
    }
}

std::string UhidPad::WaitForHidrawNode(int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        const std::string name = HidrawNameOf(unique_name);
        const std::string node = "/dev/" + name;
        // The sysfs entry can be there before the node in /dev exists or has its permissions, so
        // both are waited for. The loop looks at least once, even with a time-out of 0.
        if (!name.empty() && access(node.c_str(), R_OK | W_OK) == 0) {
            return node;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::string UhidPad::WaitForHidrawName(int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        const std::string name = HidrawNameOf(unique_name);
        if (!name.empty()) {
            return name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::string UhidPad::PublishHidrawNode(int timeout_ms) {
    const std::string name = WaitForHidrawName(timeout_ms);
    unsigned major_number = 0;
    unsigned minor_number = 0;
    std::ifstream numbers("/sys/class/hidraw/" + name + "/dev");
    char colon = 0;
    // The kernel writes the numbers as MAJOR:MINOR, so "240:3" reads as 240, a colon and 3.
    if (name.empty() || !(numbers >> major_number >> colon >> minor_number) || colon != ':') {
        return {};
    }
    const std::string node = "/dev/" + name;
    const std::string passing = "/dev/.tavro-new-" + name;
    // The umask takes bits off the mode given to mknod, hence the chmod. It comes before the
    // rename, so that a watcher opening the node as soon as it appears finds it ready for use.
    if (mknod(passing.c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)) != 0 ||
        chmod(passing.c_str(), 0666) != 0 || rename(passing.c_str(), node.c_str()) != 0) {
        unlink(passing.c_str());
        return {};
    }
    // Destroy may read published_node on the server thread.
    const std::lock_guard lock(send_mutex);
    published_node = node;
    return node;
}

std::vector<uint8_t> UhidPad::PenBytesSent() const {
    const std::lock_guard lock(send_mutex);
    return pen_bytes_sent;
}

// May be called again: the thread is then no longer joinable and Destroy returns early. The join
// waits for the pass that Serve is in, about one poll interval when nothing arrives.
void UhidPad::Unplug() {
    stop = true;
    if (server.joinable()) {
        server.join();
    }
    Destroy();
}

void UhidPad::Serve() {
    while (!stop && !unplugged) {
        pollfd entry{uhid_fd, POLLIN, 0};
        // The time-out keeps the loop turning without host traffic, so that stop is noticed and
        // pen data goes out as it falls due.
        if (poll(&entry, 1, POLL_INTERVAL_MS) > 0) {
            uhid_event event{};
            if (read(uhid_fd, &event, sizeof event) <= 0) {
                return;
            }
            if (event.type == UHID_OUTPUT) {
                TakeOutputReport(event.u.output.data, event.u.output.size);
            }
        }
        // Asked again because TakeOutputReport may just have destroyed the device.
        if (!unplugged) {
            SendPending();
        }
    }
}

void UhidPad::HoldPenDataUntilNextReply() {
    // Waits for a SendPending pass under way to finish, so no pen message starts after this
    // returns until a reply has gone out.
    const std::lock_guard lock(send_mutex);
    pen_data_held = true;
}

void UhidPad::TakeOutputReport(const uint8_t* data, size_t size) {
    // uhid passes the report as written: the report-id byte (0, the device
    // numbers no reports) in front of the 64 report bytes. Anything else is
    // a malformed write and goes unanswered.
    if (size != REPORT_SIZE + 1 || data[0] != 0) {
        return;
    }
    const uint8_t header = data[1];
    // A header can claim up to 127 bytes but a report holds 63, so the clamp keeps the copy inside
    // the 65 bytes checked above. A 100-byte message comes as header 0xBF with 63 bytes, then 0x25
    // with 37.
    const size_t count = std::min<size_t>(header & COUNT_MASK, CHUNK_SIZE);
    incoming_message.insert(incoming_message.end(), data + 2, data + 2 + count);
    if ((header & MORE_FOLLOWS) != 0) {
        return;
    }
    // Reached only with the last chunk, so a message in several reports is taken whole before the
    // device goes. Destroy locks send_mutex, which therefore must not be held here.
    if (unplug_on_next_message) {
        Destroy();
        return;
    }
    model.ReceiveFromHost(incoming_message.data(), incoming_message.size(), std::chrono::steady_clock::now());
    incoming_message.clear();
}

void UhidPad::SendPending() {
    const std::lock_guard lock(send_mutex);
    // Replies go before pen data, and any reply lifts the hold, so pen reports can follow in the
    // same pass. While the hold lasts the model isn't asked for its pen reports at all.
    const auto replies = model.TakeReplies();
    for (const auto& reply : replies) {
        SendMessage(reply);
    }
    if (!replies.empty()) {
        pen_data_held = false;
    }
    if (pen_data_held) {
        return;
    }
    const std::vector<uint8_t> pen = model.TakePenReports(std::chrono::steady_clock::now());
    pen_bytes_sent.insert(pen_bytes_sent.end(), pen.begin(), pen.end());
    // Cuts at multiples of 60 so that no 5-byte report is split between messages: 130 bytes go out
    // as 60, 60 and 10.
    for (size_t offset = 0; offset < pen.size(); offset += PEN_MESSAGE_SIZE) {
        const auto begin = pen.begin() + static_cast<std::ptrdiff_t>(offset);
        SendMessage({begin, begin + static_cast<std::ptrdiff_t>(std::min(PEN_MESSAGE_SIZE, pen.size() - offset))});
    }
}

// Input reports are exactly 64 bytes: a chunk header, then 63 message bytes.
void UhidPad::SendMessage(const std::vector<uint8_t>& message) {
    size_t offset = 0;
    // The body runs once even for an empty message, which goes out as a single report with header
    // 0.
    do {
        const size_t count = std::min(CHUNK_SIZE, message.size() - offset);
        const bool last = offset + count == message.size();
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = REPORT_SIZE;
        // Every chunk but the last is full, so its count is 63. The bytes after a short last chunk
        // stay zero from the event's initialization.
        event.u.input2.data[0] = last ? static_cast<uint8_t>(count) : static_cast<uint8_t>(MORE_FOLLOWS | CHUNK_SIZE);
        std::memcpy(event.u.input2.data + 1, message.data() + offset, count);
        if (!WriteEvent(uhid_fd, event)) {
            return;
        }
        offset += count;
    } while (offset < message.size());
}

void UhidPad::Destroy() {
    // The exchange lets one caller through when Unplug and the server thread both get here, so the
    // destroy event is written once.
    if (!created || unplugged.exchange(true)) {
        return;
    }
    uhid_event event{};
    event.type = UHID_DESTROY;
    WriteEvent(uhid_fd, event);
    // Taken only now, so callers must not hold send_mutex: it is not recursive, and a second lock
    // would hang.
    const std::lock_guard lock(send_mutex);
    if (!published_node.empty()) {
        unlink(published_node.c_str());
    }
}

}  // namespace kernel_test
