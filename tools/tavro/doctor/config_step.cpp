/*
 * Finds the configuration file, loads it and judges the settings of the link the options name.
 * CheckConfiguration returns at the first obstacle, each with its own remedy: no file, a refused
 * file, no <Interface>, missing settings. state.config is filled only when LinkSettings returns
 * true, so its presence tells that the chosen link's settings are complete. A serial line that is
 * merely slow fails the step but still passes the settings on.
 */
#include "doctor/config_step.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "config/config_text.h"
#include "config/interface_config.h"
#include "setup/interface_choice.h"
#include "setup/line_capacity.h"
#include "tavro_opos.h"

namespace tavro_tool {
namespace {

const char* const SERIAL_REMEDY =
    "write the file with tavro config --serial PATH --baud N (19200 or more), or put the missing values in it";
const char* const HID_REMEDY = "write the file with tavro config --hid VID:PID (the ids lsusb shows)";

// Any link but "USBHID" counts as serial, here as in LinkSettings.
std::string LinkRemedy(const std::string& link) { return link == "USBHID" ? HID_REMEDY : SERIAL_REMEDY; }

// Why the driver's reader refused the file, in the order it reads: the
// file itself, its size, its encoding, then the XML (the parser's error and
// line).
std::string RefusalOf(const std::string& path, const tinyxml2::XMLDocument& document) {
    // The load result is not passed in, so the file is read again and the checks repeated until
    // one fails. document must be the one the load was tried on, as its parse error is used below.
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return std::string("the file cannot be read: ") + std::strerror(errno);
    }
    // One byte more than allowed is asked for: a file exactly at the limit gives that many bytes
    // and passes, while any longer one gives the limit plus one and is caught without reading it
    // whole.
    std::string text(tavro::MAX_CONFIG_FILE_BYTES + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > tavro::MAX_CONFIG_FILE_BYTES) {
        return "the file is over " + std::to_string(tavro::MAX_CONFIG_FILE_BYTES / 1024) + " KiB";
    }
    if (!tavro::ConfigTextAsUtf8(text)) {
        return "the file claims UTF-16 by its byte order mark but is not well-formed UTF-16";
    }
    if (document.Error()) {
        return "the XML does not parse: " + std::string(document.ErrorName()) + " at line " +
               std::to_string(document.ErrorLineNum());
    }
    // Reached by elimination: the file opened, was small enough, and neither its encoding nor the
    // parser gave an error.
    return "the file is not a regular file";
}

// Gives "8N1" for 8 bits, parity N and 1 stop bit. All three values must be present, which
// LinkSettings sees to before it calls SerialFacts.
std::string LineFormat(const tavro::Rs232Settings& serial) {
    return std::to_string(*serial.byte_size) + std::string(1, *serial.parity) + std::to_string(*serial.stop_bits);
}

// False for a line the pad cannot be reached on at all.
bool SerialFacts(const DoctorOptions& options, const tavro::Rs232Settings& serial, DoctorStep& step) {
    const std::optional<std::string> device = SelectedSerialDevice(serial, options.roots.dev);
    step.Fact("port", device.value_or("none"));
    step.Fact("line", std::to_string(*serial.baud_rate) + " baud, " + LineFormat(serial));
    // Settled before the capacity check, which gives no message for such a speed.
    if (*serial.baud_rate <= 0) {
        step.Fail("BaudRate " + std::to_string(*serial.baud_rate) + " is no line speed", SERIAL_REMEDY);
        return false;
    }
    // A slow line is a failure for the report, yet true is returned: the pad can still answer on
    // it.
    if (const std::string slow = SlowLineProblem(serial); !slow.empty()) {
        step.Fail(slow,
                  "set BaudRate to 19200 or more, in the file and on the pad (tavro config --serial PATH --baud "
                  "19200)");
    }
    return true;
}

// False when the link lacks a setting: nothing after this step can run.
bool LinkSettings(const DoctorOptions& options, const DriverConfig& config, DoctorStep& step) {
    const bool hid = options.link == "USBHID";
    const std::vector<std::string> missing = hid ? MissingHidSettings(config.hid)
                                                 : MissingSerialSettings(config.serial);
    // This return guards the dereferences that follow; past it, the settings of the chosen link
    // are taken as present.
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing) {
            // The comma goes before each name but the first, so A and B give "A, B".
            names += (names.empty() ? "" : ", ") + name;
        }
        step.Fail(std::string("no setting for the ") + options.link + " link: " + (hid ? "<USBHID>" : "<RS232>") +
                      " lacks " + names,
                  LinkRemedy(options.link));
        return false;
    }
    if (hid) {
        step.Fact("ids", HexId(*config.hid.vendor_id) + ":" + HexId(*config.hid.product_id));
        return true;
    }
    return SerialFacts(options, config.serial, step);
}

}  // namespace

std::string SlowLineProblem(const tavro::Rs232Settings& serial) {
    // Any parity letter but N counts as a parity bit, which takes room from the data on the line.
    const bool parity = *serial.parity != 'N';
    const auto [carried, needed] = PenDataCapacityOf(*serial.baud_rate, *serial.byte_size, parity, *serial.stop_bits);
    // Empty also for a speed of 0 or less, so an empty result alone does not prove the line
    // usable; SerialFacts tests the speed first.
    if (*serial.baud_rate <= 0 || carried >= needed) {
        return {};
    }
    return std::to_string(*serial.baud_rate) + " baud carries " + std::to_string(carried) + " bytes a second (" +
           std::to_string(BitsPerByte(*serial.byte_size, parity, *serial.stop_bits)) +
           " bits a byte), fewer than the " + std::to_string(needed) +
           " of 200 pen reports a second: the pen data falls behind";
}

DoctorStep CheckConfiguration(const DoctorOptions& options, DoctorState& state) {
    DoctorStep step{"configuration"};
    const std::string path = FoundConfigPath(state.places);
    step.Fact("file", DescribeConfigPlace(state.places, path));
    step.Fact("link", options.link);
    // An empty path means no place held the file, so there is nothing to load.
    if (path.empty()) {
        step.Fail("no " TAVRO_CONFIG_FILE_NAME " where the driver looks", LinkRemedy(options.link));
        return step;
    }
    tinyxml2::XMLDocument document;
    if (tavro::LoadInterfaceDocument(document, path) != tavro::ConfigLoad::Loaded) {
        step.Fail(RefusalOf(path, document), "fix the file, or write it anew: " + LinkRemedy(options.link));
        return step;
    }
    if (tavro::FindInterfaceElement(document) == nullptr) {
        step.Fail("the file has no <Interface> element", "write it anew: " + LinkRemedy(options.link));
        return step;
    }
    // Both links are read, but LinkSettings judges only the chosen one; gaps in the other do not
    // fail the step.
    const DriverConfig config{tavro::ReadUsbHidSettings(&document), tavro::ReadRs232Settings(&document)};
    if (LinkSettings(options, config, step)) {
        state.config = config;
    }
    return step;
}

}  // namespace tavro_tool
