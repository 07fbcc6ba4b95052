/*
 * Checks ParseLineSettings, which turns a text of key=value words into optional line settings. The
 * result has two levels: the outer optional is empty when the text is refused, and each inner one
 * is empty when its key was not given. Single tests cover absent, blank and repeated keys; two
 * tables then run one accepted or refused text per case.
 */
#include "platform/linux/line_settings.h"

#include <gtest/gtest.h>

#include <ostream>

namespace platform {
namespace {

// The flow-control and time-out keys are taken, checked and not kept.
TEST(LineSettingsTest, FullTextSetsEveryKeptKey) {
    const std::optional<LineSettings> settings =
        ParseLineSettings("baud=9600 parity=E data=7 stop=1.5 to=on xon=off odsr=on octs=off dtr=hs rts=tg idsr=on");
    // ASSERT rather than EXPECT, since the lines below dereference settings and must not run on an
    // empty optional.
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->baud_rate, 9600u);
    EXPECT_EQ(settings->parity, Parity::Even);
    EXPECT_EQ(settings->data_bits, 7);
    EXPECT_EQ(settings->stop_bits, StopBits::OnePointFive);
}

TEST(LineSettingsTest, KeysNotGivenStayAbsent) {
    const std::optional<LineSettings> settings = ParseLineSettings("parity=n");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->parity, Parity::None);
    EXPECT_FALSE(settings->baud_rate);
    EXPECT_FALSE(settings->data_bits);
    EXPECT_FALSE(settings->stop_bits);
}

// Blank text is a success with nothing set, not a failure, so the outer optional must hold a
// value.
TEST(LineSettingsTest, EmptyTextChangesNothing) {
    for (const char* text : {"", "   ", " \t "}) {
        const std::optional<LineSettings> settings = ParseLineSettings(text);
        ASSERT_TRUE(settings) << '"' << text << '"';
        EXPECT_FALSE(settings->baud_rate);
        EXPECT_FALSE(settings->parity);
    }
}

TEST(LineSettingsTest, LaterKeyOverridesEarlier) {
    const std::optional<LineSettings> settings = ParseLineSettings("baud=1200 baud=250000");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->baud_rate, 250000u);
}

// What a text must parse to; a field left as {} means that setting must come back absent.
struct GoodCase {
    const char* text;
    std::optional<uint32_t> baud_rate;
    std::optional<Parity> parity;
    std::optional<int> data_bits;
    std::optional<StopBits> stop_bits;
};

// googletest finds this by argument-dependent lookup and shows the text for a case instead of its
// raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.text; }

class GoodLineSettings : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodLineSettings, Parses) {
    const GoodCase& c = GetParam();
    const std::optional<LineSettings> settings = ParseLineSettings(c.text);
    ASSERT_TRUE(settings);
    // Two empty optionals compare equal, so these lines also catch a setting that appears without
    // its key.
    EXPECT_EQ(settings->baud_rate, c.baud_rate);
    EXPECT_EQ(settings->parity, c.parity);
    EXPECT_EQ(settings->data_bits, c.data_bits);
    EXPECT_EQ(settings->stop_bits, c.stop_bits);
}

// 4294967295 is the largest uint32_t, and 009600 must read as decimal 9600 despite its leading
// zeros. Keys and values match in either case, and tabs or runs of spaces separate words.
INSTANTIATE_TEST_SUITE_P(
    Texts, GoodLineSettings,
    testing::Values(GoodCase{"baud=9600 parity=N stop=1 data=8", 9600u, Parity::None, 8, StopBits::One},
                    GoodCase{"baud=1", 1u, {}, {}, {}}, GoodCase{"baud=250000", 250000u, {}, {}, {}},
                    GoodCase{"baud=4294967295", 4294967295u, {}, {}, {}}, GoodCase{"baud=009600", 9600u, {}, {}, {}},
                    GoodCase{"parity=e", {}, Parity::Even, {}, {}}, GoodCase{"parity=O", {}, Parity::Odd, {}, {}},
                    GoodCase{"parity=m", {}, Parity::Mark, {}, {}}, GoodCase{"parity=S", {}, Parity::Space, {}, {}},
                    GoodCase{"data=5", {}, {}, 5, {}}, GoodCase{"data=6", {}, {}, 6, {}},
                    GoodCase{"stop=2", {}, {}, {}, StopBits::Two},
                    GoodCase{"BAUD=19200 Parity=n DATA=7", 19200u, Parity::None, 7, {}},
                    GoodCase{"\tbaud=2400   data=8\t", 2400u, {}, 8, {}},
                    GoodCase{"xon=ON octs=Off dtr=off rts=hs idsr=off to=off odsr=off", {}, {}, {}, {}},
                    GoodCase{"to=on xon=on odsr=on octs=on idsr=on", {}, {}, {}, {}},
                    GoodCase{"dtr=on dtr=HS rts=on rts=off rts=Tg baud=1200", 1200u, {}, {}, {}}));

class BadLineSettings : public testing::TestWithParam<const char*> {};

TEST_P(BadLineSettings, Fails) { EXPECT_FALSE(ParseLineSettings(GetParam())); }

// 4294967296 is one past the uint32_t range and would wrap to 0; the twenty nines exceed 64 bits
// too. 96OO ends in letters, not zeros. The value tg is good for rts but not for dtr. One bad word
// refuses the whole text, even after a good baud=9600.
INSTANTIATE_TEST_SUITE_P(Texts, BadLineSettings,
                         testing::Values("baud=0", "baud=", "baud=-9600", "baud=+9600", "baud=96OO", "baud=4294967296",
                                         "baud=99999999999999999999", "parity=x", "parity=none", "parity=", "data=4",
                                         "data=9", "data=8.0", "stop=0", "stop=3", "stop=1.0", "stop=1,5", "to=yes",
                                         "xon=1", "dtr=tg", "rts=toggle", "idsr=", "speed=9600", "baud", "=9600",
                                         "baud = 9600", "baud=9600,parity=n", "baud=9600 bogus", "9600,n,8,1"));

}  // namespace
}  // namespace platform
