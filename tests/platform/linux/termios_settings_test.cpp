/*
 * Checks how line settings are turned into termios2 attributes, on plain structures and without
 * any device. ApplyRawLineSettings changes attributes in place: raw mode is forced each time,
 * while speed and framing change only where the settings give them. The tests therefore start from
 * attributes that differ from the wanted result, so that a flag left alone and a flag rewritten
 * can be told apart. With no pseudo-terminal in between, CSIZE and PARENB can be checked here too.
 */
#include "platform/linux/termios_settings.h"

#include <gtest/gtest.h>

#include <ostream>

namespace platform {
namespace {

// Attributes as a cooked terminal with flow control has them.
termios2 CookedAttributes() {
    termios2 attributes{};
    attributes.c_iflag = BRKINT | ICRNL | IGNCR | INLCR | INPCK | ISTRIP | IGNPAR | PARMRK | IXON | IXOFF | IXANY;
    attributes.c_oflag = OPOST | ONLCR;
    attributes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN;
    // The speed code is stored twice, for output in CBAUD and for input shifted up by IBSHIFT.
    // Seven bits, odd parity and two stop bits are unlike the usual 8N1, so a reset to defaults
    // would show.
    attributes.c_cflag = B38400 | (B38400 << IBSHIFT) | CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    attributes.c_ispeed = 38400;
    attributes.c_ospeed = 38400;
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 5;
    return attributes;
}

TEST(TermiosSettingsTest, RawModeWithoutFlowControl) {
    termios2 attributes = CookedAttributes();
    // Default settings give no speed and no framing, which leaves only the raw mode changes.
    ApplyRawLineSettings(attributes, LineSettings{});
    // The whole word is compared, so BRKINT has to go as well as the flow control and translation
    // flags.
    EXPECT_EQ(attributes.c_iflag, 0u) << std::oct << attributes.c_iflag;
    EXPECT_EQ(attributes.c_oflag & OPOST, 0u);
    EXPECT_EQ(attributes.c_lflag & (ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN), 0u);
    EXPECT_EQ(attributes.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(attributes.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(attributes.c_cc[VMIN], 0);
    EXPECT_EQ(attributes.c_cc[VTIME], 0);
}

TEST(TermiosSettingsTest, FramingNotGivenIsKept) {
    termios2 attributes = CookedAttributes();
    ApplyRawLineSettings(attributes, LineSettings{});
    EXPECT_EQ(attributes.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(attributes.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB | PARODD));
    EXPECT_NE(attributes.c_cflag & CSTOPB, 0u);
    // HUPCL belongs to neither framing nor raw mode and must come through untouched.
    EXPECT_NE(attributes.c_cflag & HUPCL, 0u);
}

struct FramingCase {
    LineSettings settings;
    tcflag_t expected;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << std::oct << c.expected; }

class TermiosFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(TermiosFraming, SetsFlags) {
    const tcflag_t framing_mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    // Starting from no flags shows that the needed ones are set; starting from all of them shows
    // that the others are cleared. CS5 is zero, for example, so only the second start proves that
    // the old size bits were removed.
    for (const tcflag_t start : {static_cast<tcflag_t>(0), framing_mask}) {
        termios2 attributes{};
        attributes.c_cflag = start;
        ApplyRawLineSettings(attributes, GetParam().settings);
        EXPECT_EQ(attributes.c_cflag & framing_mask, GetParam().expected)
            << "from " << std::oct << start << " got " << (attributes.c_cflag & framing_mask);
    }
}

// Leaves the baud rate ungiven, so the framing cases do not touch the speed.
LineSettings Framing(Parity parity, int data_bits, StopBits stop_bits) {
    LineSettings settings;
    settings.parity = parity;
    settings.data_bits = data_bits;
    settings.stop_bits = stop_bits;
    return settings;
}

// Mark is CMSPAR with PARODD and space is CMSPAR without it, both on top of PARENB. 1.5 and 2 stop
// bits share CSTOPB.
INSTANTIATE_TEST_SUITE_P(
    Framings, TermiosFraming,
    testing::Values(FramingCase{Framing(Parity::None, 8, StopBits::One), CS8},
                    FramingCase{Framing(Parity::Even, 7, StopBits::One), CS7 | PARENB},
                    FramingCase{Framing(Parity::Odd, 7, StopBits::Two), CS7 | PARENB | PARODD | CSTOPB},
                    FramingCase{Framing(Parity::Mark, 6, StopBits::One), CS6 | PARENB | CMSPAR | PARODD},
                    FramingCase{Framing(Parity::Space, 5, StopBits::OnePointFive), CS5 | PARENB | CMSPAR | CSTOPB}));

struct SpeedCase {
    uint32_t baud_rate;
    // The code expected in the CBAUD bits: a B constant or BOTHER.
    tcflag_t code;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.baud_rate; }

class TermiosSpeed : public testing::TestWithParam<SpeedCase> {};

// Both directions get the rate: as its B constant when it has one, else as
// BOTHER with the number.
TEST_P(TermiosSpeed, SetsBothSpeeds) {
    termios2 attributes = CookedAttributes();
    LineSettings settings;
    settings.baud_rate = GetParam().baud_rate;
    ApplyRawLineSettings(attributes, settings);
    EXPECT_EQ(attributes.c_cflag & CBAUD, GetParam().code);
    // The input code sits IBSHIFT bits higher, so it is shifted down to compare with the same
    // constant.
    EXPECT_EQ((attributes.c_cflag & CIBAUD) >> IBSHIFT, GetParam().code);
    EXPECT_EQ(attributes.c_ospeed, GetParam().baud_rate);
    EXPECT_EQ(attributes.c_ispeed, GetParam().baud_rate);
    // Setting a speed must not disturb the framing that shares c_cflag with it.
    EXPECT_EQ(attributes.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
}

// 9601 lies right beside a standard rate and still gets BOTHER: rates are matched exactly, never
// rounded.
INSTANTIATE_TEST_SUITE_P(Rates, TermiosSpeed,
                         testing::Values(SpeedCase{50, B50}, SpeedCase{9600, B9600}, SpeedCase{115200, B115200},
                                         SpeedCase{4000000, B4000000}, SpeedCase{250000, BOTHER},
                                         SpeedCase{9601, BOTHER}, SpeedCase{1, BOTHER}));

TEST(TermiosSettingsTest, SpeedNotGivenIsKept) {
    termios2 attributes = CookedAttributes();
    ApplyRawLineSettings(attributes, LineSettings{});
    EXPECT_EQ(attributes.c_cflag & (CBAUD | CIBAUD), static_cast<tcflag_t>(B38400 | (B38400 << IBSHIFT)));
    EXPECT_EQ(attributes.c_ospeed, 38400u);
}

}  // namespace
}  // namespace platform
