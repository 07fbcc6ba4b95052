/*
 * Judges the pad's replies by fixed offsets into the frame: the status byte decides acceptance,
 * which the version copy checks first, and the byte behind it selects the result code of a
 * refusal.
 */
#include "protocol/reply.h"

#include <array>
#include <cstring>

#include "protocol/commands.h"

namespace tavro {
namespace {

struct Refusal {
    uint8_t pad_code;
    TavroResultCode result;
};

constexpr std::array<Refusal, 14> REFUSALS = {{
    {0xE1, RESULT_PAD_E1},
    {0xEC, RESULT_PAD_EC},
    {0x6A, RESULT_PAD_6A_EE},
    {0xEE, RESULT_PAD_6A_EE},
    {0xC1, RESULT_PAD_C1_ED},
    {0xED, RESULT_PAD_C1_ED},
    {0x81, RESULT_PAD_81},
    {0xE8, RESULT_PAD_E8},
    {0x18, RESULT_PAD_18},
    {0x19, RESULT_PAD_19},
    {0x03, RESULT_PAD_03},
    {0x04, RESULT_PAD_04},
    {0x05, RESULT_PAD_05},
    {0x0D, RESULT_PAD_0D},
}};

}  // namespace

bool ReplyAccepted(const uint8_t* reply, int count, int threshold) {
    // With a threshold of 0, the second test keeps a reply of 1 to 3 bytes from being judged by a
    // status byte that never arrived.
    return count > threshold && count > REPLY_STATUS_OFFSET && reply[REPLY_STATUS_OFFSET] == REPLY_ACK;
}

TavroResultCode MapDeviceStatus(const uint8_t* reply, int count) {
    if (count <= REPLY_DATA_OFFSET) {
        return RESULT_FAILURE;
    }
    for (const Refusal& refusal : REFUSALS) {
        if (refusal.pad_code == reply[REPLY_DATA_OFFSET]) {
            return refusal.result;
        }
    }
    return RESULT_FAILURE;
}

bool CopyVersionText(const uint8_t* reply, int count, uint8_t* version_text, int32_t* version_length) {
    if (!ReplyAccepted(reply, count, VERSION_REPLY_THRESHOLD)) {
        return false;
    }
    // The threshold keeps this from going negative: the shortest accepted count, 7, gives 7 - 4 -
    // 3 = 0, and a full 512-byte reply gives 505, the room the caller must provide.
    const int text_length = count - REPLY_DATA_OFFSET - FRAME_TRAILER_SIZE;
    *version_length = text_length;
    std::memcpy(version_text, reply + REPLY_DATA_OFFSET, static_cast<size_t>(text_length));
    return true;
}

}  // namespace tavro
