// Arbitrary reply bytes and counts through the reply rules and the version
// copy. The buffers are exactly as large as the driver's, on the heap, so
// that a read or write past them is caught.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "protocol/commands.h"
#include "protocol/reply.h"
#include "tavro_opos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes choose the count a link reports: -2 to 512.
    const int count = (data[0] | (data[1] << 8)) % (tavro::REPLY_BUFFER_SIZE + 3) - 2;
    auto reply = std::make_unique<uint8_t[]>(tavro::REPLY_BUFFER_SIZE);
    std::memcpy(reply.get(), data + 2, std::min<size_t>(size - 2, tavro::REPLY_BUFFER_SIZE));

    tavro::ReplyAccepted(reply.get(), count, tavro::SIGNATURE_REPLY_THRESHOLD);
    const TavroResultCode result = tavro::MapDeviceStatus(reply.get(), count);
    if (result != RESULT_FAILURE && (result < RESULT_PAD_E1 || result > RESULT_PAD_0D)) {
        __builtin_trap();
    }
    auto text = std::make_unique<uint8_t[]>(TAVRO_VERSION_BUFFER_SIZE);
    int32_t length = -1;
    if (tavro::CopyVersionText(reply.get(), count, text.get(), &length) &&
        (length < 0 || length > TAVRO_VERSION_BUFFER_SIZE)) {
        __builtin_trap();
    }
    return 0;
}
