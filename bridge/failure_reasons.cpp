/*
 * Keep and KeepDriverReason write one slot per export id under a mutex, and Of hands out a copy of
 * it. The JNI getter at the end turns that copy from UTF-8 into UTF-16 and makes a Java string of
 * it. A later call for the same id overwrites its slot, and reading does not clear it.
 */
#include "bridge/failure_reasons.h"

#include <utility>

#include "bridge/jni_guard.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;

// The length of the UTF-8 sequence that starts with lead, and the bits the
// lead byte gives; 0 for a byte that starts none.
int SequenceLength(uint8_t lead, uint32_t& bits) {
    const struct {
        uint8_t mask;
        uint8_t value;
        int length;
    } LEADS[] = {{0x80, 0x00, 1}, {0xE0, 0xC0, 2}, {0xF0, 0xE0, 3}, {0xF8, 0xF0, 4}};
    for (const auto& kind : LEADS) {
        if ((lead & kind.mask) == kind.value) {
            bits = lead & static_cast<uint8_t>(~kind.mask);
            return kind.length;
        }
    }
    return 0;
}

// UTF-8 as the UTF-16 of a Java string: NewStringUTF takes only Java's
// modified UTF-8, which writes characters beyond U+FFFF otherwise. A byte
// that is not part of a well-formed sequence becomes U+FFFD.
std::u16string Utf16Of(const std::string& text) {
    // Indexed by sequence length: a code below its entry is an overlong form, such as C0 80 for 0,
    // and is refused.
    constexpr uint32_t MIN_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
    std::u16string units;
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = static_cast<size_t>(SequenceLength(static_cast<uint8_t>(text[at]), code));
        size_t taken = 1;
        while (length > 1 && taken < length && at + taken < text.size() &&
               (static_cast<uint8_t>(text[at + taken]) & 0xC0) == 0x80) {
            code = (code << 6) | (static_cast<uint8_t>(text[at + taken]) & 0x3F);
            ++taken;
        }
        const bool valid = length > 0 && taken == length && code >= MIN_OF_LENGTH[length] && code <= 0x10FFFF &&
                           (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            units.push_back(REPLACEMENT_CHARACTER);
        } else if (code >= 0x10000) {
            // For U+1F600 the difference is 0xF600: its upper bits give 0xD83D, its lower ten
            // 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
        // A bad sequence is skipped only up to the byte that did not fit, which is then read
        // afresh: E2 82 41 gives one U+FFFD, then A. taken is at least 1, so the loop moves on.
        at += valid ? length : taken;
    }
    return units;
}

}  // namespace

FailureReasons failure_reasons;

void FailureReasons::Keep(int32_t export_id, std::string reason) {
    // An id outside the range is ignored, as it would index past the array.
    if (Known(export_id)) {
        const std::lock_guard keeping(lock);
        reasons[static_cast<size_t>(export_id - FIRST_EXPORT)] = std::move(reason);
    }
}

void FailureReasons::KeepDriverReason(int32_t export_id, TavroResultCode result,
                                      const driver_loader::DriverExports& driver) {
    // The driver is asked before Keep takes the lock, so the mutex is not held during that call.
    Keep(export_id, result == RESULT_SUCCESS ? std::string() : driver_loader::FailureReason(driver, export_id));
}

std::string FailureReasons::Of(int32_t export_id) const {
    if (!Known(export_id)) {
        return {};
    }
    const std::lock_guard reading(lock);
    // Copied while the lock is held, so a Keep on another thread cannot change the text midway.
    return reasons[static_cast<size_t>(export_id - FIRST_EXPORT)];
}

}  // namespace bridge

extern "C" {

JNIEXPORT jstring JNICALL Java_com_norvix_connector_TavroConnector_getFailureReasonj(JNIEnv* env, jclass,
                                                                                     jint export_id) {
    return bridge::GuardedJniCall<jstring>(nullptr, [env, export_id] {
        const std::u16string reason = bridge::Utf16Of(bridge::failure_reasons.Of(export_id));
        return env->NewString(reinterpret_cast<const jchar*>(reason.data()), static_cast<jsize>(reason.size()));
    });
}

}  // extern "C"
