// tavro config: the values it takes, the file it writes as the driver reads
// it, a configuration written by the program opening the simulated pad
// through Pay_Open, and where --show finds the file.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "setup/driver_config.h"
#include "pad/driver_library.h"
#include "setup/interface_choice.h"
#include "pad/pad_connection.h"
#include "files/private_directory.h"
#include "pty_server.h"
#include "tavro_opos.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

namespace fs = std::filesystem;

// The two ids are compared only for valid cases; the zeros in the others are fillers.
struct HidCase {
    const char* text;
    bool valid;
    uint16_t vendor_id;
    uint16_t product_id;
};

TEST(ConfigValues, HidIdsAreOneToFourHexDigitsAboveZero) {
    // The refused texts each break one rule: an id of zero, five digits, a 0x prefix, a missing
    // half, a third part, a leading space or a letter beyond F. Upper and lower case are both
    // taken, and short ids are padded, so "1" gives 0x0001.
    const HidCase cases[] = {
        {"1A2B:3C4D", true, 0x1A2B, 0x3C4D},
        {"1a2b:3c4d", true, 0x1A2B, 0x3C4D},
        {"1:FFFF", true, 0x0001, 0xFFFF},
        {"0:1", false, 0, 0},
        {"1:0000", false, 0, 0},
        {"1A2B3:1", false, 0, 0},
        {"0x1A:2B", false, 0, 0},
        {"1A2B", false, 0, 0},
        {"1A2B:", false, 0, 0},
        {"1A2B:3C4D:5", false, 0, 0},
        {" 1A:2B", false, 0, 0},
        {"1G:2", false, 0, 0},
    };
    for (const HidCase& c : cases) {
        HidChoice choice;
        std::string error;
        EXPECT_EQ(ParseHidIds(c.text, choice, error), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(choice.vendor_id, c.vendor_id) << c.text;
            EXPECT_EQ(choice.product_id, c.product_id) << c.text;
        } else {
            // A refusal has to quote the text it refuses.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

TEST(ConfigValues, SerialValuesAreCheckedAsTheDriverReadsThem) {
    struct Case {
        std::map<std::string, std::string> values;
        std::string error;  // "" when the values are taken
    };
    // The baud rate has to fit a signed 32-bit number: 2147483647 is taken and 2147483648 refused.
    // "96OO" ends in two letters O. On the command line odd parity is spelled "odd", and "Old",
    // the spelling used in the configuration file, is refused.
    const Case cases[] = {
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "9600"}}, ""},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "2147483647"}, {"parity", "odd"}, {"data", "5"}, {"stop", "2"}}, ""},
        {{{"serial", "ttyUSB0"}, {"baud", "9600"}}, "absolute path"},
        {{{"serial", "/dev/ttyUSB0"}}, "needs --baud"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "0"}}, "--baud needs a positive"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "-9600"}}, "--baud needs a positive"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "96OO"}}, "--baud needs a positive"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "2147483648"}}, "--baud needs a positive"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "9600"}, {"parity", "Old"}}, "--parity is one of"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "9600"}, {"data", "9"}}, "--data is one of"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "9600"}, {"data", "4"}}, "--data is one of"},
        {{{"serial", "/dev/ttyUSB0"}, {"baud", "9600"}, {"stop", "1.5"}}, "--stop is one of"},
    };
    for (const Case& c : cases) {
        CommandOptions options;
        // Fills the map directly, so only the serial rules are tested and not the parsing of
        // words.
        options.values = c.values;
        SerialChoice choice;
        std::string error;
        EXPECT_EQ(ParseSerialChoice(options, choice, error), c.error.empty()) << error;
        // An empty expected text is found in any message, so for accepted values the line above is
        // the real check.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

class ConfigFile : public testing::Test {
protected:
    // This is done here and not in a constructor because ASSERT needs a function that returns
    // void. When it fails, the test body is not run, so tests can use directory without a null
    // check.
    void SetUp() override {
        std::string error;
        directory = PrivateDirectory::Create(error);
        ASSERT_TRUE(directory) << error;
        path = directory->Path() + "/" + TAVRO_CONFIG_FILE_NAME;
    }

    // Takes text to the file and back through the driver's own reader. It returns a value, so it
    // has to use EXPECT: after a failed read the test goes on with whatever config holds.
    DriverConfig WrittenAndRead(const std::string& text) {
        // The temporary stream is closed by the end of this statement; the reader below would
        // otherwise risk finding an empty or partial file.
        std::ofstream(path) << text;
        DriverConfig config;
        std::string error;
        EXPECT_TRUE(ReadDriverConfig(path, config, error)) << error;
        return config;
    }

    std::unique_ptr<PrivateDirectory> directory;
    std::string path;
};

TEST_F(ConfigFile, TheDriverReadsWhatWasChosen) {
    const DriverConfig hid = WrittenAndRead(HidConfigText(HidChoice{0x00AB, 0xF00D}));
    EXPECT_EQ(hid.hid.vendor_id, 0x00ABu);
    EXPECT_EQ(hid.hid.product_id, 0xF00Du);

    // Holds the choice to write and what the driver should read back where that differs in form:
    // parity as one letter, and the device either as a port number alone or as a path.
    struct Case {
        SerialChoice choice;
        char parity;
        int32_t port_number;
        std::optional<std::string> device;
    };
    // A plain /dev/ttyS name is written as its number plus one, so ttyS3 becomes port 4 with no
    // device. Other names keep their path and get port 1. ttyS01 is such a name, because a port
    // number could not give back its leading zero. The quotes and ampersand in the first path have
    // to survive being written as XML.
    const Case cases[] = {
        {{"/dev/serial/by-id/usb-A&B_\"1\"-if00", 115200, "Old", 7, 2}, 'O', 1, "/dev/serial/by-id/usb-A&B_\"1\"-if00"},
        {{"/dev/ttyS3", 9600, "Even", 8, 1}, 'E', 4, std::nullopt},
        {{"/dev/ttyS0", 19200, "None", 5, 1}, 'N', 1, std::nullopt},
        {{"/dev/ttyS01", 19200, "None", 8, 1}, 'N', 1, "/dev/ttyS01"},
        {{"/dev/ttyS999998", 19200, "None", 8, 1}, 'N', 999999, std::nullopt},
        // The driver maps no port number above 999999 to a tty.
        {{"/dev/ttyS999999", 19200, "None", 8, 1}, 'N', 1, "/dev/ttyS999999"},
    };
    for (const Case& c : cases) {
        const DriverConfig config = WrittenAndRead(SerialConfigText(c.choice));
        EXPECT_EQ(config.serial.baud_rate, c.choice.baud_rate) << c.choice.device;
        EXPECT_EQ(config.serial.byte_size, c.choice.byte_size) << c.choice.device;
        EXPECT_EQ(config.serial.stop_bits, c.choice.stop_bits) << c.choice.device;
        EXPECT_EQ(config.serial.parity, c.parity) << c.choice.device;
        EXPECT_EQ(config.serial.port_number, c.port_number) << c.choice.device;
        EXPECT_EQ(config.serial.device, c.device) << c.choice.device;
        // Whichever form was written, the driver has to end up at the path that was chosen.
        EXPECT_EQ(SelectedSerialDevice(config.serial, "/dev"), c.choice.device) << "the same tty either way";
    }
}

// The program's configuration, beside a copy of the driver, opening the
// simulated pad through Pay_Open.
TEST_F(ConfigFile, WrittenConfigurationOpensThePad) {
    padsim::PadConfig pad_config;
    pad_config.version_text = "TAVRO-CONFIG 3.1";
    // Declared before the driver library below and so destroyed after it: the pad is still there
    // while the driver is being released.
    padsim::PtyPadServer pad(pad_config);
    ASSERT_TRUE(pad.Start());
    // The driver is copied into the test's directory because the configuration is looked for
    // beside the library.
    const std::string library = directory->Path() + "/" + DRIVER_FILE_NAME;
    fs::copy_file(TAVRO_DRIVER_FILE, library);

    std::string output;
    // No --out is given. The program derives the target from --driver, which is why the next check
    // expects the fixture's path.
    ASSERT_EQ(RunTavroProgram("config --serial '" + pad.SlavePath() +
                                  "' --baud 115200 --parity odd --data 8 --stop 2 --driver '" + library + "'",
                              output),
              0)
        << output;
    EXPECT_EQ(output, "wrote " + path + "\n");

    std::string error;
    const std::unique_ptr<DriverLibrary> driver = DriverLibrary::Load(library, error);
    // The library is loaded once the configuration is in place, and the connection is opened
    // through its exported functions as a caller would do it.
    ASSERT_TRUE(driver) << error;
    ASSERT_TRUE(OpenPadConnection(*driver, "RS232", error)) << error;
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(driver->Exports().pay_get_version(text, &length), RESULT_SUCCESS);
    // The string is built from the returned length, so the test does not depend on a terminating
    // zero in the buffer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), "TAVRO-CONFIG 3.1");
    EXPECT_EQ(driver->Exports().pay_close(), RESULT_SUCCESS);
}

TEST_F(ConfigFile, WritingALineTooSlowForThePenDataWarns) {
    std::string output;
    // A line that is too slow earns a hint, not a refusal: the file is written and the status
    // stays 0. 9600 baud at 10 bits a byte carries 960 bytes a second, while 200 reports of 5
    // bytes need 1000.
    ASSERT_EQ(RunTavroProgram("config --serial /dev/ttyS0 --baud 9600 --out '" + path + "'", output), 0) << output;
    EXPECT_EQ(output,
              "wrote " + path +
                  "\n  hint: 9600 baud carries 960 bytes a second, fewer than the 1000 that "
                  "the pad's 200 pen reports a second take: the pen data falls behind; use 19200 baud or more\n");
}

TEST_F(ConfigFile, ShowTellsWhereTheDriverFindsIt) {
    const fs::path library_directory = fs::path(directory->Path()) / "lib";
    const fs::path system_directory = fs::path(directory->Path()) / "etc";
    fs::create_directories(library_directory);
    fs::create_directories(system_directory);
    const std::string library = (library_directory / DRIVER_FILE_NAME).string();
    fs::copy_file(TAVRO_DRIVER_FILE, library);
    const std::string beside = (library_directory / TAVRO_CONFIG_FILE_NAME).string();
    const std::string system = (system_directory / TAVRO_CONFIG_FILE_NAME).string();
    const std::string show =
        "config --show --driver '" + library + "' --system-config-dir '" + system_directory.string() + "'";

    struct Case {
        const char* writes;  // the tavro config options, or "" to remove both files
        std::string out;
        int status;
        std::string expected;  // the output's start
        std::string then;      // the start of what follows it: the driver's reason; "" for nothing
    };
    const Case cases[] = {
        {"", "", 1, "configuration: none (looked for " + beside + " and " + system + ")\n",
         "tavro: the driver does not open RS232: config_missing: no file at " + beside +
             " (beside the driver library)"},
        {"--hid 1A2B:3C4D", system, 0,
         "configuration: " + system +
             " (the system's; none beside the driver library)\nUSBHID: VID 1A2B, PID 3C4D\n"
             "RS232: not configured\n",
         ""},
        {"--serial /dev/ttyS1 --baud 9600", beside, 0,
         "configuration: " + beside +
             " (beside the driver library)\nUSBHID: not configured\n"
             "RS232: /dev/ttyS1 (PortNumber 2), 9600 baud, data bits 8, stop bits 1, parity None\n"
             "  hint: 9600 baud carries 960 bytes a second, fewer than the 1000 that the pad's 200 pen reports a "
             "second "
             "take: the pen data falls behind; use 19200 baud or more\n",
         ""},
    };
    for (const Case& c : cases) {
        std::string output;
        if (std::string(c.writes).empty()) {
            fs::remove(beside);
            fs::remove(system);
        } else {
            ASSERT_EQ(RunTavroProgram(std::string("config ") + c.writes + " --out '" + c.out + "'", output), 0)
                << output;
            output.clear();
        }
        EXPECT_EQ(RunTavroProgram(show, output), c.status) << output;
        EXPECT_EQ(output.substr(0, c.expected.size()), c.expected);
        const std::string rest = output.substr(std::min(c.expected.size(), output.size()));
        EXPECT_EQ(rest.substr(0, c.then.size()), c.then) << output;
        EXPECT_EQ(rest.empty(), c.then.empty()) << output;
    }

    // A dangling link beside the library is nothing, as the driver sees it.
    fs::remove(beside);
    fs::create_symlink(directory->Path() + "/gone.xml", beside);
    std::string output;
    EXPECT_EQ(RunTavroProgram(show, output), 0);
    EXPECT_EQ(output.rfind("configuration: " + system + " (the system's", 0), 0u) << output;
    fs::remove(beside);

    std::ofstream(beside) << "<Interface><RS232 BaudRate=\"9600\" Parity=\"Odd\"";
    output.clear();
    EXPECT_EQ(RunTavroProgram(show, output), 1);
    EXPECT_NE(output.find("is no file the driver reads: not well-formed XML"), std::string::npos)
        << "an ill-formed file beside the library "
           "hides the system's:\n"
        << output;
    std::ofstream(beside) << "<Interface><RS232 BaudRate=\"9600\" Parity=\"Odd\"/></Interface>";
    output.clear();
    EXPECT_EQ(RunTavroProgram(show, output), 0);
    EXPECT_NE(output.find("RS232: not usable, missing PortNumber, ByteSize, StopBits, Parity (None, Even or Old)"),
              std::string::npos)
        << output;
    std::ofstream(beside) << "<Interface><RS232 PortNumber=\"0\" BaudRate=\"9600\" ByteSize=\"8\" StopBits=\"1\" "
                             "Parity=\"None\"/></Interface>";
    output.clear();
    EXPECT_EQ(RunTavroProgram(show, output), 0);
    EXPECT_NE(output.find("RS232: not usable, PortNumber 0 names no port and no Device is given"), std::string::npos)
        << output;
}

TEST_F(ConfigFile, ChoosesExactlyOneLink) {
    const std::string out = " --out '" + path + "'";
    const std::pair<std::string, std::string> cases[] = {
        {"config" + out, "tavro: choose one link: --hid VID:PID or --serial PATH --baud N\n"},
        {"config --hid 1:2 --serial /dev/ttyS0 --baud 1" + out, "tavro: choose one link"},
        {"config --hid 1:2 --stop 2" + out, "tavro: --stop belongs to --serial, not --hid\n"},
        {"config --show --hid 1:2", "tavro: --show takes no --hid\n"},
        {"config --show yes", "tavro config: unexpected argument 'yes'"},
    };
    for (const auto& [arguments, expected] : cases) {
        std::string output;
        EXPECT_EQ(RunTavroProgram(arguments, output), 2) << arguments;
        EXPECT_EQ(output.rfind(expected, 0), 0u) << arguments << " gave: " << output;
    }
    EXPECT_FALSE(fs::exists(path)) << "nothing is written after a refusal";
}

// Only a regular file is replaced; anything else at --out stays as it is.
TEST_F(ConfigFile, RefusesToReplaceWhatIsNoRegularFile) {
    // The links lead to a file with known content and to a name that does not exist. Writing
    // through either would show up below, as changed content or as a new file.
    const std::string victim = directory->Path() + "/victim.xml";
    std::ofstream(victim) << "victim";
    const std::string link = directory->Path() + "/link.xml";
    fs::create_symlink(victim, link);
    const std::string dangling = directory->Path() + "/dangling.xml";
    fs::create_symlink(directory->Path() + "/nowhere.xml", dangling);
    const std::string fifo = directory->Path() + "/fifo.xml";
    // Opening a FIFO for writing normally blocks until a reader appears, and there is none here.
    // The program has to recognise it without such an open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = directory->Path() + "/folder.xml";
    fs::create_directory(folder);
    const std::string socket_path = directory->Path() + "/socket.xml";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for a terminating zero,
    // which the zero-filled structure already provides, as copy does not add one.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // bind creates the socket's entry in the file system; nothing has to listen or connect for
    // this test.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::pair<std::string, std::string> cases[] = {
        {link, "is a symbolic link, not a regular file"}, {dangling, "is a symbolic link, not a regular file"},
        {fifo, "is a FIFO, not a regular file"},          {folder, "is a directory, not a regular file"},
        {socket_path, "is a socket, not a regular file"},
    };
    for (const auto& [out, message] : cases) {
        std::string output;
        EXPECT_EQ(RunTavroProgram("config --hid 1A2B:3C4D --out '" + out + "'", output), 1) << out;
        // The full output is compared, so no "wrote" line may appear beside the refusal.
        EXPECT_EQ(output, "tavro: " + out + " " + message + ": left as it is\n");
    }
    // The messages alone would not show whether a target was replaced, so each one is checked to
    // be still of its own kind.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(directory->Path() + "/nowhere.xml"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::is_socket(socket_path));
    close(listener);
    std::ifstream read_back(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read_back), {}), "victim");
}

// The file is made beside the target under a fresh name: a link planted at
// a predictable name is not followed, and nothing is left behind.
TEST_F(ConfigFile, ReplacesTheFileWithoutFollowingPlantedLinks) {
    // Occupies the name that a simple scheme of target plus ".new" would use. Opening that name
    // for writing would follow the link and overwrite the victim.
    const std::string victim = directory->Path() + "/victim.xml";
    std::ofstream(victim) << "victim";
    fs::create_symlink(victim, path + ".new");
    std::ofstream(path) << "old";
    // 0640 differs from the 0644 a new file gets under a umask of 022, so a mode that was not
    // carried over would be noticed.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    std::string output;
    ASSERT_EQ(RunTavroProgram("config --hid 1A2B:3C4D --out '" + path + "'", output), 0) << output;
    EXPECT_EQ(output, "wrote " + path + "\n");
    std::ifstream read_back(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read_back), {}), "victim");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640)) << "the old file's mode is kept";
    DriverConfig config;
    std::string error;
    ASSERT_TRUE(ReadDriverConfig(path, config, error)) << error;
    EXPECT_EQ(config.hid.vendor_id, 0x1A2Bu);

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory->Path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order. The expected list below is in sorted order too,
    // and holds exactly the target, the planted link and the victim, so a temporary file left
    // behind would fail the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{TAVRO_CONFIG_FILE_NAME, std::string(TAVRO_CONFIG_FILE_NAME) + ".new",
                                               "victim.xml"}));

    // A new file gets the usual mode, less the umask.
    fs::remove(path);
    // The started program inherits this mask. Fixing it makes the result independent of the
    // environment: 0666 less 022 is 0644. The mask belongs to the whole process, so the old one is
    // put back before the check.
    const mode_t mask = umask(022);
    ASSERT_EQ(RunTavroProgram("config --hid 1A2B:3C4D --out '" + path + "'", output), 0) << output;
    umask(mask);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
}

TEST(ConfigPlace, ThePackageManagerOwnsUsrButNotUsrLocal) {
    // Paths are judged after ".." is resolved: /usr/bin/../lib counts as /usr/lib, and
    // /usr/lib/../local/lib as /usr/local/lib. Whole components are compared from the root, so
    // neither /usrlocal nor /tmp/usr belongs to /usr.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/lib/x86_64-linux-gnu", true},
        {"/usr/lib", true},
        {"/usr", true},
        {"/usr/bin/../lib", true},
        {"/usr/local/lib", false},
        {"/usr/local", false},
        {"/usr/lib/../local/lib", false},
        {"/usrlocal/lib", false},
        {"/opt/tavro/lib", false},
        {"/home/user/tavro/build/lib", false},
        {"/tmp/usr/lib", false},
    };
    for (const auto& [directory, owned] : cases) {
        EXPECT_EQ(PackageManagerOwns(directory), owned) << directory;
    }
}

TEST(ConfigPlace, AnInstalledDriverIsConfiguredInTheSystemDirectory) {
    const ConfigPlaces packaged = ConfigPlacesFor("/usr/lib/x86_64-linux-gnu/libTavro_OPOS.so", "/etc/tavro");
    EXPECT_TRUE(packaged.library_packaged);
    EXPECT_EQ(DefaultConfigPath(packaged), std::string("/etc/tavro/") + TAVRO_CONFIG_FILE_NAME);
    // The library lies under /usr/local, so the file goes beside it even though a system directory
    // is given.
    const ConfigPlaces local = ConfigPlacesFor("/usr/local/lib/libTavro_OPOS.so", "/usr/local/etc/tavro");
    EXPECT_FALSE(local.library_packaged);
    EXPECT_EQ(DefaultConfigPath(local), std::string("/usr/local/lib/") + TAVRO_CONFIG_FILE_NAME);
    // A packaged library without a system directory falls back to the place beside the library.
    const ConfigPlaces no_system = ConfigPlacesFor("/usr/lib/libTavro_OPOS.so", "");
    EXPECT_EQ(DefaultConfigPath(no_system), no_system.beside_library);
}

}  // namespace
