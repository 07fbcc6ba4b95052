/*
 * Compares the bytes a second a serial line carries with what the pen reports need, and prints
 * advice when it falls short. Both PrintPenDataRateHint overloads, one for a file's settings and
 * one for command options, end in PenDataRateHint, which takes its figures from PenDataCapacityOf.
 */
#include "setup/line_capacity.h"

#include <cstdio>

#include "setup/interface_choice.h"

namespace tavro_tool {
namespace {

constexpr int64_t PEN_REPORTS_PER_SECOND = 200;
constexpr int64_t PEN_REPORT_BYTES = 5;
constexpr int64_t START_BITS = 1;

void PrintHint(const std::string& hint) {
    if (!hint.empty()) {
        std::printf("%s\n", hint.c_str());
    }
}

}  // namespace

int32_t BitsPerByte(int32_t byte_size, bool parity, int32_t stop_bits) {
    return static_cast<int32_t>(START_BITS) + byte_size + (parity ? 1 : 0) + stop_bits;
}

PenDataCapacity PenDataCapacityOf(int32_t baud_rate, int32_t byte_size, bool parity, int32_t stop_bits) {
    const int64_t bits_per_byte = BitsPerByte(byte_size, parity, stop_bits);
    // 9600 baud with 8 data bits, no parity and 1 stop bit is 10 bits a byte, so 960 bytes against
    // the 1000 needed. The test keeps a zero or negative size out of the division.
    return {bits_per_byte > START_BITS ? baud_rate / bits_per_byte : 0, PEN_REPORTS_PER_SECOND * PEN_REPORT_BYTES};
}

std::string PenDataRateHint(int32_t baud_rate, int32_t byte_size, bool parity, int32_t stop_bits) {
    const auto [carried, needed] = PenDataCapacityOf(baud_rate, byte_size, parity, stop_bits);
    // Settings that make no sense get no advice. 19200 baud is enough even at 12 bits a byte,
    // where it carries 1600.
    if (baud_rate <= 0 || BitsPerByte(byte_size, parity, stop_bits) <= START_BITS || carried >= needed) {
        return {};
    }
    return "  hint: " + std::to_string(baud_rate) + " baud carries " + std::to_string(carried) +
           " bytes a second, fewer than the " + std::to_string(needed) +
           " that the pad's 200 pen reports a second take: the pen data falls behind; use 19200 baud or more";
}

void PrintPenDataRateHint(const tavro::Rs232Settings& serial) {
    if (serial.baud_rate && serial.byte_size && serial.parity && serial.stop_bits) {
        PrintHint(PenDataRateHint(*serial.baud_rate, *serial.byte_size, *serial.parity != 'N', *serial.stop_bits));
    }
}

void PrintPenDataRateHint(const CommandOptions& options) {
    SerialChoice choice;
    std::string error;
    // A choice that does not parse prints nothing here, and its message is dropped.
    if (options.values.count("serial") != 0 && ParseSerialChoice(options, choice, error)) {
        PrintHint(PenDataRateHint(choice.baud_rate, choice.byte_size, choice.parity != "None", choice.stop_bits));
    }
}

}  // namespace tavro_tool
