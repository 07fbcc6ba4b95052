// The copy Tavro_GetFailureReason makes: its refusals, the whole length, and
// a cut that never splits a UTF-8 character.

#include "api/reason_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using tavro::ReasonCode;
using tavro::ReasonSlots;
using tavro::ReasonText;

// Exercises the store that keeps one failure text for each export. Set joins a code's name, a
// colon and a sentence into a ReasonText, Store files it under an export id, and Copy hands it to
// a caller's buffer together with its length. Text can be cut at two points, in Set to fit the
// fixed buffer and in Copy to fit the caller's size, and neither may leave part of a UTF-8
// character.
TEST(ReasonSlots, RefusesWhatTheContractRefuses) {
    ReasonSlots slots;
    char reason[8] = "x";
    int32_t length = -1;
    const struct {
        const char* name;
        int32_t export_id;
        char* reason;
        int32_t size;
        int32_t* length;
    } cases[] = {
        {"null reason", TAVRO_EXPORT_PAY_OPEN, nullptr, 8, &length},
        {"null length", TAVRO_EXPORT_PAY_OPEN, reason, 8, nullptr},
        {"size 0", TAVRO_EXPORT_PAY_OPEN, reason, 0, &length},
        {"negative size", TAVRO_EXPORT_PAY_OPEN, reason, -1, &length},
        {"export 0", 0, reason, 8, &length},
        {"export 9", TAVRO_EXPORT_GET_LINK_STATE + 1, reason, 8, &length},
    };
    for (const auto& c : cases) {
        // Each row spoils one argument and keeps the others valid, so the refusal can only come
        // from that one.
        EXPECT_EQ(slots.Copy(c.export_id, c.reason, c.size, c.length), RESULT_FAILURE) << c.name;
        // An accepted call on these empty slots would set the length to 0 and the text to "", so
        // -1 and "x" still in place show that a refusal writes nothing.
        EXPECT_EQ(length, -1) << c.name;
        EXPECT_STREQ(reason, "x") << c.name;
    }
}

TEST(ReasonSlots, EachExportHasItsOwnSlot) {
    ReasonSlots slots;
    ReasonText refused;
    refused.Set(ReasonCode::PadRefused, "byte 0xE8");
    slots.Store(TAVRO_EXPORT_CLEAR_SIGNATURE, refused);
    char reason[TAVRO_REASON_BUFFER_SIZE];
    int32_t length = -1;
    for (int32_t id = TAVRO_EXPORT_PAY_OPEN; id <= TAVRO_EXPORT_GET_LINK_STATE; ++id) {
        // An empty slot is a success with an empty text and length 0, not a failure.
        ASSERT_EQ(slots.Copy(id, reason, sizeof reason, &length), RESULT_SUCCESS) << id;
        const std::string expected = id == TAVRO_EXPORT_CLEAR_SIGNATURE ? "pad_refused: byte 0xE8" : "";
        EXPECT_EQ(reason, expected) << id;
        EXPECT_EQ(length, static_cast<int32_t>(expected.size())) << id;
    }
    slots.Clear(TAVRO_EXPORT_CLEAR_SIGNATURE);
    ASSERT_EQ(slots.Copy(TAVRO_EXPORT_CLEAR_SIGNATURE, reason, sizeof reason, &length), RESULT_SUCCESS);
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(length, 0);
}

TEST(ReasonSlots, CutsAtACharacterBoundaryAndGivesTheWholeLength) {
    ReasonSlots slots;
    ReasonText reason_text;
    // "no_answer: " is 11 bytes, then "é" (2 bytes) and "€" (3 bytes).
    reason_text.Set(ReasonCode::NoAnswer, "\xC3\xA9\xE2\x82\xAC!");
    slots.Store(TAVRO_EXPORT_PAY_OPEN, reason_text);
    const struct {
        // The size counts the ending zero. Size 13 leaves 12 bytes, 11 for the prefix and one for
        // half of the "é", which is dropped; size 14 holds it whole. Size 16 leaves two bytes for
        // the three of "€", so that waits until 17.
        int32_t size;
        const char* expected;
    } cases[] = {
        {1, ""},
        {12, "no_answer: "},
        {13, "no_answer: "},
        {14, "no_answer: \xC3\xA9"},
        {16, "no_answer: \xC3\xA9"},
        {17, "no_answer: \xC3\xA9\xE2\x82\xAC"},
        {18, "no_answer: \xC3\xA9\xE2\x82\xAC!"},
        {100, "no_answer: \xC3\xA9\xE2\x82\xAC!"},
    };
    for (const auto& c : cases) {
        char reason[100];
        std::memset(reason, 'z', sizeof reason);
        int32_t length = -1;
        ASSERT_EQ(slots.Copy(TAVRO_EXPORT_PAY_OPEN, reason, c.size, &length), RESULT_SUCCESS) << c.size;
        EXPECT_STREQ(reason, c.expected) << c.size;
        // 11 + 2 + 3 + 1 bytes, without the ending zero, and the same however short the copy, so a
        // caller sees a cut when the length is not below its size.
        EXPECT_EQ(length, 17) << c.size;
        // At size 100 the index would lie outside the array.
        if (c.size < 100) {
            EXPECT_EQ(reason[c.size], 'z') << c.size << ": nothing is written past reason_size";
        }
    }
}

TEST(ReasonText, ALongSentenceIsCutToTheBuffer) {
    ReasonText text;
    text.Set(ReasonCode::NotAFrame, std::string(2000, 'a') + "\xE2\x82\xAC");
    EXPECT_EQ(text.length, TAVRO_REASON_BUFFER_SIZE - 1);
    EXPECT_EQ(std::strlen(text.text), static_cast<size_t>(TAVRO_REASON_BUFFER_SIZE - 1));
    // The prefix is 13 bytes, so with the letters the text is two bytes short of the buffer size.
    // After the ending zero one byte is free, too few for the three of the euro sign.
    std::string euro_at_end = std::string("not_a_frame: ") + std::string(TAVRO_REASON_BUFFER_SIZE - 15, 'a');
    text.Set(ReasonCode::NotAFrame, std::string(TAVRO_REASON_BUFFER_SIZE - 15, 'a') + "\xE2\x82\xAC");
    EXPECT_EQ(std::string(text.text), euro_at_end) << "the euro sign does not fit whole and is left out";
}

}  // namespace
