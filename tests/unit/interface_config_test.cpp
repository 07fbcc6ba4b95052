/*
 * Checks the way from an interface configuration file to the settings a driver opens with. Number
 * parsing and the reading of USBHID and RS232 attributes are tested on XML held in strings, where
 * a missing attribute has to stay distinguishable from a zero one. Conversion to UTF-8 comes next,
 * since loading accepts UTF-16 files as well. The loading tests then write real files to a
 * temporary directory and tell Loaded, Missing and Refused apart, together with the reason given.
 * The last test covers the search through two directories, in order.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "config/config_text.h"
#include "config/interface_config.h"
#include "tavro_opos.h"

namespace {

using tavro::ParseDecimalText;
using tavro::ParseHexText;

tavro::UsbHidSettings UsbFrom(const char* xml) {
    tinyxml2::XMLDocument document;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. XML
    // that does not parse is reported, and the reading still goes on.
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    return tavro::ReadUsbHidSettings(&document);
}

tavro::Rs232Settings SerialFrom(const char* xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    return tavro::ReadRs232Settings(&document);
}

// Parsing stops at the first character that is not a hex digit and keeps what it has: "1A2G" gives
// 0x1A2, while "0x1A2B" stops at the x and gives 0. A leading space is not skipped. With more than
// eight digits the last eight remain, so "123456789" gives 0x23456789 and not a capped value.
TEST(ParseHexText, Table) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"1a2b", 0x1A2B},         {"1A2B", 0x1A2B},          {"0x1A2B", 0},      {"1A2G", 0x1A2}, {"", 0}, {" 1A", 0},
        {"FFFFFFFF", 0xFFFFFFFF}, {"123456789", 0x23456789}, {"1A2B3", 0x1A2B3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHexText(c.text), c.value) << c.text;
    }
    EXPECT_EQ(ParseHexText(nullptr), 0U);
}

// Unlike the hex parser, this one skips leading blanks, takes a single sign and stops at the
// limits instead of wrapping: 2147483648 is one more than INT_MAX and gives INT_MAX. Text without
// a leading number gives 0, so the result alone cannot tell "abc" from "0".
TEST(ParseDecimalText, Table) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"9600", 9600},
        {"  \t12", 12},
        {"+7", 7},
        {"-3", -3},
        {"12abc", 12},
        {"", 0},
        {"abc", 0},
        {"--1", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDecimalText(c.text), c.value) << c.text;
    }
}

TEST(FormatSerialSettings, HasTheDeviceNameThenTheLineSettings) {
    EXPECT_EQ(tavro::FormatSerialSettings(1, 9600, 'N', 1, 8), "\\\\.\\COM1/baud=9600/parity=N/stop=1/data=8");
    EXPECT_EQ(tavro::FormatSerialSettings(12, 115200, 'O', 2, 7), "\\\\.\\COM12/baud=115200/parity=O/stop=2/data=7");
    const std::string longest = tavro::FormatSerialSettings(INT_MIN, INT_MIN, 'E', INT_MIN, INT_MIN);
    // The longest text the arguments can produce. INT_MIN prints as 11 characters and appears four
    // times, which makes 44; the fixed parts and the parity letter add 34, together 78.
    EXPECT_EQ(longest.size(), 78U);
}

// Both cases of hex digits are accepted in the values, although attribute names must match in
// case.
TEST(ReadUsbHidSettings, ReadsHexIds) {
    const tavro::UsbHidSettings settings =
        UsbFrom(R"(<?xml version="1.0"?><Interface><USBHID VID="1a2b" PID="3C4D"/></Interface>)");
    EXPECT_EQ(settings.vendor_id, 0x1A2BU);
    EXPECT_EQ(settings.product_id, 0x3C4DU);
}

// An absent attribute leaves its optional empty, which is not the same as an id of 0. USBHID
// elements count just as direct children of a top-level Interface, which need not be the first
// element. Comments and text between them are passed over, and a later USBHID element can supply
// what an earlier one lacks.
TEST(ReadUsbHidSettings, FindsOnlyWhatTheFileSays) {
    const struct {
        const char* xml;
        bool has_vendor;
        bool has_product;
    } cases[] = {
        {R"(<Interface><USBHID vid="1" PID="2"/></Interface>)", false, true},  // names are case-sensitive
        {R"(<Interface><usbhid VID="1" PID="2"/></Interface>)", false, false},
        {R"(<Root><Interface><USBHID VID="1" PID="2"/></Interface></Root>)", false, false},  // nested
        {R"(<Other/><Interface><USBHID VID="1"/></Interface>)", true, false},
        {R"(<Interface><RS232 VID="1"/></Interface>)", false, false},
        {R"(<Interface><!-- USBHID --><USBHID/>text<USBHID PID="9"/></Interface>)", false, true},
        {R"(<Interface><Inner><USBHID VID="1"/></Inner></Interface>)", false, false},  // deeper levels ignored
    };
    for (const auto& c : cases) {
        const tavro::UsbHidSettings settings = UsbFrom(c.xml);
        EXPECT_EQ(settings.vendor_id.has_value(), c.has_vendor) << c.xml;
        EXPECT_EQ(settings.product_id.has_value(), c.has_product) << c.xml;
    }
}

// Elements of one Interface are merged, but a second Interface is not: its PID="3" must not fill
// the gap, and its VID="2" must not replace the 1.
TEST(ReadUsbHidSettings, OnlyTheFirstInterfaceElementCounts) {
    const tavro::UsbHidSettings settings =
        UsbFrom(R"(<Interface><USBHID VID="1"/></Interface><Interface><USBHID VID="2" PID="3"/></Interface>)");
    EXPECT_EQ(settings.vendor_id, 1U);
    EXPECT_FALSE(settings.product_id.has_value());
}

// A null document is a valid argument and gives the same result as a file without the element.
TEST(ReadUsbHidSettings, NoDocumentReadsNothing) {
    const tavro::UsbHidSettings settings = tavro::ReadUsbHidSettings(nullptr);
    EXPECT_FALSE(settings.vendor_id.has_value());
    EXPECT_FALSE(settings.product_id.has_value());
}

TEST(ReadRs232Settings, ReadsTheCompleteExample) {
    const tavro::Rs232Settings settings =
        SerialFrom(R"(<?xml version="1.0"?><Interface><USBHID VID="1A2B" PID="3C4D"/>)"
                   R"(<RS232 PortNumber="1" BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)");
    EXPECT_EQ(settings.port_number, 1);
    EXPECT_EQ(settings.baud_rate, 9600);
    EXPECT_EQ(settings.byte_size, 8);
    EXPECT_EQ(settings.stop_bits, 1);
    EXPECT_EQ(settings.parity, 'N');
    // Without a Device attribute this stays empty, which leaves the port number to name the port.
    EXPECT_FALSE(settings.device.has_value());
}

// Merging goes attribute by attribute. The second element changes the baud rate but not the port
// number, and the third, which has just an empty PortNumber, leaves 19200 and the device in place.
// An attribute that is present but empty therefore overrides, while an absent one does not.
TEST(ReadRs232Settings, LaterElementsReplaceEarlierAttributes) {
    const tavro::Rs232Settings settings =
        SerialFrom(R"(<Interface><RS232 PortNumber="1" BaudRate="9600" Parity="Even"/>)"
                   R"(<RS232 BaudRate="19200" Parity="Odd" Device="/dev/ttyUSB0"/><RS232 PortNumber=""/></Interface>)");
    EXPECT_EQ(settings.port_number, 0);  // an empty number gives 0
    EXPECT_EQ(settings.baud_rate, 19200);
    EXPECT_EQ(settings.parity, 'E');  // "Odd" is not a keyword: the earlier letter stays
    EXPECT_EQ(settings.device, "/dev/ttyUSB0");
}

// Keywords are compared exactly, including case, so "none" leaves the parity unset just as an
// unknown word does. An unset parity is what makes a later open fail, so it must not turn into a
// default letter.
TEST(ReadRs232Settings, ParityKeywords) {
    const struct {
        const char* value;
        std::optional<char> letter;
    } cases[] = {{"None", 'N'}, {"Even", 'E'}, {"Old", 'O'}, {"Odd", std::nullopt}, {"none", std::nullopt}};
    for (const auto& c : cases) {
        const std::string xml = std::string(R"(<Interface><RS232 Parity=")") + c.value + R"("/></Interface>)";
        EXPECT_EQ(SerialFrom(xml.c_str()).parity, c.letter) << c.value;
    }
}

}  // namespace

namespace {

// text (ASCII) in UTF-16 after its byte order mark.
std::string Utf16(const std::string& text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    // An ASCII character becomes a unit of two bytes, one of them zero: '<' is 3C 00 in
    // little-endian and 00 3C in big-endian order. The braces build a string of two characters,
    // which keeps the zero byte.
    for (const char c : text) {
        out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// UTF-16 with a byte order mark becomes UTF-8; other text stays as it is;
// UTF-16 that is not well-formed is refused.
TEST(ConfigTextAsUtf8, Table) {
    // Texts with zero bytes need an explicit length, since a string built from the literal alone
    // would end at the first zero. "<a/>" in UTF-16 has 10 bytes: two for the mark and two for
    // each of four characters. The surrogate pair D83D DE00 stands for 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600, which takes four bytes in UTF-8.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
        std::string expected;
    } cases[] = {
        {"plain UTF-8", "<a b=\"\xC3\xA9\"/>", true, "<a b=\"\xC3\xA9\"/>"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<a/>", true, "\xEF\xBB\xBF<a/>"},
        {"UTF-16LE", std::string("\xFF\xFE<\0a\0/\0>\0", 10), true, "<a/>"},
        {"UTF-16BE", std::string("\xFE\xFF\0<\0a\0/\0>", 10), true, "<a/>"},
        {"UTF-16LE, two and three bytes in UTF-8", std::string("\xFF\xFE\xE9\0\x1F\x04\xAC\x20", 8), true,
         "\xC3\xA9\xD0\x9F\xE2\x82\xAC"},
        {"UTF-16LE, a surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), true, "\xF0\x9F\x98\x80"},
        {"UTF-16LE, only a mark", "\xFF\xFE", true, ""},
        {"UTF-16LE, an odd byte", std::string("\xFF\xFE<\0a", 5), false, ""},
        {"UTF-16LE, a high surrogate alone", std::string("\xFF\xFE\x3D\xD8<\0", 6), false, ""},
        {"UTF-16LE, a high surrogate at the end", std::string("\xFF\xFE\x3D\xD8", 4), false, ""},
        {"UTF-16LE, a low surrogate alone", std::string("\xFF\xFE\x00\xDE", 4), false, ""},
    };
    for (const auto& c : cases) {
        // The conversion replaces the text in place, so it works on a copy of the constant row.
        // What a refused text holds afterwards is not checked.
        std::string text = c.text;
        EXPECT_EQ(tavro::ConfigTextAsUtf8(text), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(text, c.expected) << c.name;
        }
    }
}

// Files of the test's own in a directory of the system's temporary
// directory, named at random so that builds testing at once keep apart.
class LoadedFile : public testing::Test {
protected:
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tavro-load-test-" + std::to_string(std::random_device{}()));

    void SetUp() override {
        // Clears what an interrupted run may have left under the same name, so that a test does
        // not find files it did not write.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string Write(const char* name, const std::string& text) {
        const std::filesystem::path path = directory / name;
        // Binary mode keeps line ends and UTF-16 bytes exactly as given. The stream is a
        // temporary, closed at the end of this statement, so the file is complete when the path is
        // returned. The folder has to exist already, also for a name with a subfolder in it.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

// Missing is kept apart from Refused: only Missing lets the driver look in
// the system's directory.
TEST_F(LoadedFile, TellsMissingFromRefused) {
    // The rows write their files while the table is being built, so all of them exist before the
    // first load. The oversized file is well-formed XML followed by blanks, 12 bytes over the
    // limit, which leaves its size as the sole reason to refuse it. The cut UTF-16 file has 2 + 24
    // + 1 = 27 bytes, so its last unit is half a unit.
    const struct {
        const char* name;
        std::string path;
        tavro::ConfigLoad expected;
    } cases[] = {
        {"a valid file", Write("valid.xml", "<Interface/>"), tavro::ConfigLoad::Loaded},
        {"nothing there", (directory / "absent.xml").string(), tavro::ConfigLoad::Missing},
        {"a directory", directory.string(), tavro::ConfigLoad::Refused},
        {"not well-formed", Write("bad.xml", "<Interface>"), tavro::ConfigLoad::Refused},
        {"empty", Write("empty.xml", ""), tavro::ConfigLoad::Refused},
        {"over the limit", Write("big.xml", "<Interface/>" + std::string(tavro::MAX_CONFIG_FILE_BYTES, ' ')),
         tavro::ConfigLoad::Refused},
        {"UTF-8 with its mark", Write("utf8.xml", "\xEF\xBB\xBF<Interface/>"), tavro::ConfigLoad::Loaded},
        {"UTF-16LE with its mark", Write("utf16le.xml", Utf16("<Interface/>", false)), tavro::ConfigLoad::Loaded},
        {"UTF-16BE with its mark", Write("utf16be.xml", Utf16("<Interface/>", true)), tavro::ConfigLoad::Loaded},
        {"UTF-16 cut in a unit", Write("odd.xml", Utf16("<Interface/>", false) + "x"), tavro::ConfigLoad::Refused},
    };
    for (const auto& c : cases) {
        // A new document for each row, so that nothing parsed from one file can affect the next.
        tinyxml2::XMLDocument document;
        EXPECT_EQ(tavro::LoadInterfaceDocument(document, c.path), c.expected) << c.name;
    }
}

// Why a file gave no document: the fault and the facts the driver's reason
// shows. A file that parses loads whatever encoding it declares.
TEST_F(LoadedFile, SaysWhyAFileDidNotLoad) {
    // The fact is a fragment that the sentence must contain, not the whole sentence. A declared
    // encoding other than UTF-8 changes the fault: the same missing end tag that is Malformed
    // elsewhere is reported as Encoding in the Latin-1 row, with the name in lower case. The fault
    // and fact of the row that loads are not compared.
    const struct {
        const char* name;
        std::string path;
        tavro::ConfigLoad load;
        tavro::ConfigFault fault;
        std::string fact;
    } cases[] = {
        {"nothing there", (directory / "absent.xml").string(), tavro::ConfigLoad::Missing, tavro::ConfigFault::Missing,
         "absent.xml"},
        {"a directory", directory.string(), tavro::ConfigLoad::Refused, tavro::ConfigFault::Unreadable, "directory"},
        {"over the limit", Write("big.xml", "<Interface/>" + std::string(tavro::MAX_CONFIG_FILE_BYTES, ' ')),
         tavro::ConfigLoad::Refused, tavro::ConfigFault::Unreadable, "larger than"},
        {"not well-formed", Write("bad.xml", "<Interface>\n<RS232>\n</Interface>"), tavro::ConfigLoad::Refused,
         tavro::ConfigFault::Malformed, "XML_ERROR_MISMATCHED_ELEMENT at line 2"},
        {"empty", Write("empty.xml", ""), tavro::ConfigLoad::Refused, tavro::ConfigFault::Malformed, "XML_ERROR"},
        {"UTF-16 cut in a unit", Write("odd.xml", Utf16("<Interface/>", false) + "x"), tavro::ConfigLoad::Refused,
         tavro::ConfigFault::Encoding, "UTF-16 (little-endian)"},
        {"UTF-16 without a mark", Write("nomark.xml", Utf16("<Interface/>", false).substr(2)),
         tavro::ConfigLoad::Refused, tavro::ConfigFault::Encoding, "zero bytes"},
        {"declared Latin-1, not well-formed",
         Write("latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Interface>"), tavro::ConfigLoad::Refused,
         tavro::ConfigFault::Encoding, "\"iso-8859-1\""},
        {"declared Latin-1, well-formed",
         Write("latin1-good.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Interface a=\"\xE9\"/>"),
         tavro::ConfigLoad::Loaded, tavro::ConfigFault::Missing, ""},
    };
    for (const auto& c : cases) {
        tinyxml2::XMLDocument document;
        // Filled in beforehand, so that a load which succeeds can be seen to leave the problem
        // alone.
        tavro::ConfigProblem problem{tavro::ConfigFault::Missing, "untouched"};
        EXPECT_EQ(tavro::LoadInterfaceDocument(document, c.path, &problem), c.load) << c.name;
        if (c.load == tavro::ConfigLoad::Loaded) {
            EXPECT_EQ(problem.sentence, "untouched") << c.name << ": a loaded file has no problem";
            continue;
        }
        EXPECT_EQ(problem.fault, c.fault) << c.name << ": " << problem.sentence;
        EXPECT_NE(problem.sentence.find(c.fact), std::string::npos) << c.name << ": " << problem.sentence;
        // Whatever the fault, the sentence has to name the file, so that its reader knows which
        // one is meant.
        EXPECT_NE(problem.sentence.find(c.path), std::string::npos) << c.name << ": " << problem.sentence;
    }
}

// Where the driver looked when neither place holds the file.
TEST_F(LoadedFile, MissingNamesBothPlaces) {
    // Neither folder exists at first; SetUp creates just their parent. A missing folder thus
    // counts as Missing, like a missing file, and the search goes on to the second place.
    const std::filesystem::path beside = directory / "beside";
    const std::filesystem::path system = directory / "system";
    tinyxml2::XMLDocument document;
    tavro::ConfigProblem problem;
    std::string loaded_path = "untouched";
    EXPECT_FALSE(tavro::LoadInterfaceConfig(document, {beside.string(), system.string()}, &problem, &loaded_path));
    EXPECT_EQ(problem.fault, tavro::ConfigFault::Missing);
    EXPECT_NE(problem.sentence.find(tavro::ConfigFileIn(beside.string())), std::string::npos) << problem.sentence;
    EXPECT_NE(problem.sentence.find(tavro::ConfigFileIn(system.string())), std::string::npos) << problem.sentence;
    // A failed search leaves the output path as it was, so callers must go by the returned value
    // before they use it.
    EXPECT_EQ(loaded_path, "untouched");
    // The folder beside stays absent, so the second search still misses in the first place and has
    // to load from the second. The path it reports is the one that was actually loaded.
    std::filesystem::create_directories(system);
    Write("system/" TAVRO_CONFIG_FILE_NAME, "<Interface/>");
    EXPECT_TRUE(tavro::LoadInterfaceConfig(document, {beside.string(), system.string()}, &problem, &loaded_path));
    EXPECT_EQ(loaded_path, tavro::ConfigFileIn(system.string()));
}

}  // namespace
