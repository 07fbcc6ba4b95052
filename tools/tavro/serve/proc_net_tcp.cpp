/*
 * Finds the uid that owns an established TCP connection in the text of the kernel's socket table.
 * EstablishedSocketUid walks the table line by line, and ParseProcNetTcpLine takes the fields off
 * the front of each line and turns both ends into SocketEnd values. SocketEndOf brings an asio
 * endpoint into the same 16-byte form, so ends from either source compare with ==. A line that
 * does not parse is passed over and the search goes on.
 */
#include "serve/proc_net_tcp.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tavro_serve {

namespace {

constexpr size_t IPV4_DIGITS = 8;
constexpr size_t IPV6_DIGITS = 32;
constexpr size_t PORT_DIGITS = 4;
constexpr size_t STATE_DIGITS = 2;

// The next field of line, separated by blanks, taken off its front; empty
// at the end.
std::string_view TakeField(std::string_view& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    // When the field runs to the end of the line find_first_of gives npos; min makes that the
    // line's size, which remove_prefix must not exceed.
    const size_t length = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view field = line.substr(0, length);
    line.remove_prefix(length);
    return field;
}

// The whole of text as a number in base; false when any of it is not.
bool ParseNumber(std::string_view text, int base, uint32_t& value) {
    const char* end = text.data() + text.size();
    // from_chars takes no leading blank, plus sign or 0x, and reports an error for empty text or a
    // number past 32 bits. Comparing stop with end also refuses a valid start with something after
    // it, such as "12x".
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end;
}

// The address's bytes from the kernel's text: each group of 8 digits is a
// 32-bit word read from the address's bytes in the host's byte order, so
// storing the word back the same way gives the bytes.
bool ParseAddress(std::string_view digits, std::array<uint8_t, 16>& address) {
    const size_t words = digits.size() / IPV4_DIGITS;
    uint8_t* first_byte = address.data();
    if (digits.size() == IPV4_DIGITS) {
        address[10] = 0xFF;
        address[11] = 0xFF;
        first_byte = address.data() + 12;
    } else if (digits.size() != IPV6_DIGITS) {
        return false;
    }
    for (size_t i = 0; i < words; ++i) {
        uint32_t word = 0;
        if (!ParseNumber(digits.substr(i * IPV4_DIGITS, IPV4_DIGITS), 16, word)) {
            return false;
        }
        std::memcpy(first_byte + i * sizeof(word), &word, sizeof(word));
    }
    return true;
}

// "address:port", both in hexadecimal.
std::optional<SocketEnd> ParseSocketEnd(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view port_digits = text.substr(colon + 1);
    uint32_t port = 0;
    SocketEnd end;
    if (port_digits.size() != PORT_DIGITS || !ParseNumber(port_digits, 16, port) ||
        !ParseAddress(text.substr(0, colon), end.address)) {
        return std::nullopt;
    }
    // Four hexadecimal digits give at most FFFF, so the cast loses nothing; "0050" is port 80.
    end.port = static_cast<uint16_t>(port);
    return end;
}

}  // namespace

SocketEnd SocketEndOf(const boost::asio::ip::tcp::endpoint& endpoint) {
    const boost::asio::ip::address address = endpoint.address();
    const boost::asio::ip::address_v6 v6 =
        address.is_v4() ? boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, address.to_v4())
                        : address.to_v6();
    SocketEnd end;
    end.address = v6.to_bytes();
    end.port = endpoint.port();
    return end;
}

std::optional<ProcNetTcpEntry> ParseProcNetTcpLine(std::string_view line) {
    const std::string_view slot = TakeField(line);
    // TakeField moves line forward, so the fields have to be taken in the order they are printed,
    // one statement each.
    const std::optional<SocketEnd> local = ParseSocketEnd(TakeField(line));
    const std::optional<SocketEnd> remote = ParseSocketEnd(TakeField(line));
    const std::string_view state_digits = TakeField(line);
    for (int skipped = 0; skipped < 3; ++skipped) {  // tx_queue:rx_queue, tr:tm->when, retrnsmt
        if (TakeField(line).empty()) {
            return std::nullopt;
        }
    }
    const std::string_view uid_digits = TakeField(line);
    ProcNetTcpEntry entry;
    // The slot looks like "0:"; the heading's first field has no colon and fails here.
    if (slot.size() < 2 || slot.back() != ':' || !local || !remote || state_digits.size() != STATE_DIGITS ||
        !ParseNumber(state_digits, 16, entry.state) || !ParseNumber(uid_digits, 10, entry.uid)) {
        return std::nullopt;
    }
    entry.local = *local;
    entry.remote = *remote;
    return entry;
}

std::optional<uint32_t> EstablishedSocketUid(std::string_view table, const SocketEnd& local, const SocketEnd& remote) {
    while (!table.empty()) {
        const size_t length = std::min(table.find('\n'), table.size());
        const std::optional<ProcNetTcpEntry> entry = ParseProcNetTcpLine(table.substr(0, length));
        // Drops the newline along with the line; a last line without one would make length + 1 run
        // past the end, hence min.
        table.remove_prefix(std::min(length + 1, table.size()));
        if (entry && entry->state == TCP_STATE_ESTABLISHED && entry->local == local && entry->remote == remote) {
            return entry->uid;
        }
    }
    return std::nullopt;
}

}  // namespace tavro_serve
