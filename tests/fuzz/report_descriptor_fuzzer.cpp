// Arbitrary HID report descriptors through the parser that reads the report
// lengths. The descriptor is copied to a buffer of exactly its size, so that
// a read past its end is caught.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/linux/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto descriptor = std::make_unique<uint8_t[]>(size);
    std::memcpy(descriptor.get(), data, size);
    const auto summary = platform::ParseReportDescriptor(descriptor.get(), size);
    // A length counts at least the report-id byte and one data byte, or is 0
    // for a direction without reports.
    if (summary && (summary->caps.input_report_length < 0 || summary->caps.input_report_length == 1 ||
                    summary->caps.output_report_length < 0 || summary->caps.output_report_length == 1)) {
        __builtin_trap();
    }
    return 0;
}
