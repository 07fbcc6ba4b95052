// Where the driver DLL looks for its configuration: beside itself, found by
// its own path, also when that path holds names outside the ANSI code page
// or is longer than MAX_PATH. When its path cannot be had it reads nothing:
// a file at the drive's root is never taken instead.
//
// Runs against the pad simulator (with_padsim.sh): each case copies the
// DLL named by TAVRO_TEST_DRIVER, and the configuration beside it, into a
// directory of its own, and opens the pad through the copy in a child
// process ("--open-through", the copy's path in TAVRO_TEST_LIBRARY): the
// DLL stays loaded until its process ends, and only then can the case
// remove what it made.

#include <windows.h>
// An old alias of FreeLibrary that would rename the loader's FreeModule.
#undef FreeModule

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "loader/driver_exports.h"

namespace {

constexpr const wchar_t* CONFIG_FILE_NAME = L"cfg_TavroPad_Interface.xml";
constexpr const char* SIMULATOR_VERSION = "TAVRO-SIM 1.0";
// "Подпись" and "署名" (signature), in no ANSI code page together.
constexpr const wchar_t* CYRILLIC_NAME = L"\u041f\u043e\u0434\u043f\u0438\u0441\u044c";
constexpr const wchar_t* CJK_NAME = L"\u7f72\u540d";
constexpr const wchar_t* LONG_NAME = L"a-directory-name-of-sixty-characters-to-pass-max-path-sooner";
constexpr int LONG_NAME_DEPTH = 5;
constexpr const wchar_t* LIBRARY_VARIABLE = L"TAVRO_TEST_LIBRARY";
constexpr DWORD EXIT_BOUND_MS = 30000;
constexpr DWORD LONGEST_PATH = 32768;

std::wstring WideOf(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Every path here is a full one; the prefix lets it pass MAX_PATH.
std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }

std::wstring TemporaryDirectory() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    return std::wstring(path, length);
}

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WriteFileText(const std::wstring& path, const std::string& text) {
    const HANDLE file =
        CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool wrote = file != INVALID_HANDLE_VALUE &&
                       WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                       written == text.size();
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return wrote;
}

struct PlaceCase {
    const char* name;
    // The directory the DLL goes into: this name, nested depth times.
    const wchar_t* directory_name;
    int depth;
    bool configuration_beside;
    // A configuration that works, put at the root of the current drive.
    bool configuration_at_root;
    TavroResultCode open_result;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

const PlaceCase PLACE_CASES[] = {
    {"CyrillicDirectory", CYRILLIC_NAME, 1, true, false, RESULT_SUCCESS},
    {"CjkDirectory", CJK_NAME, 1, true, false, RESULT_SUCCESS},
    {"LongerThanMaxPath", LONG_NAME, LONG_NAME_DEPTH, true, false, RESULT_SUCCESS},
    {"LongerThanMaxPathWithOnlyAFileAtTheRoot", LONG_NAME, LONG_NAME_DEPTH, false, true, RESULT_FAILURE},
};

class ModulePath : public testing::TestWithParam<PlaceCase> {
protected:
    std::wstring base;
    std::wstring root_file;
    // What the case made, removed again in reverse order.
    std::vector<std::wstring> made_files;
    std::vector<std::wstring> made_directories;

    void SetUp() override {
        // The root of the temporary directory's drive is this program's own:
        // wine's C: lies in the test's prefix.
        static int made = 0;
        base = TemporaryDirectory() + L"tavro-module-path-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++made);
        ASSERT_TRUE(MakeDirectory(base));
        ASSERT_TRUE(SetCurrentDirectoryW(base.c_str()));
        root_file = base.substr(0, 3) + CONFIG_FILE_NAME;
    }

    void TearDown() override {
        SetCurrentDirectoryW(TemporaryDirectory().c_str());
        for (auto file = made_files.rbegin(); file != made_files.rend(); ++file) {
            EXPECT_TRUE(DeleteFileW(Extended(*file).c_str()));
        }
        for (auto directory = made_directories.rbegin(); directory != made_directories.rend(); ++directory) {
            EXPECT_TRUE(RemoveDirectoryW(Extended(*directory).c_str()));
        }
    }

    bool MakeDirectory(const std::wstring& path) {
        made_directories.push_back(path);
        return CreateDirectoryW(Extended(path).c_str(), nullptr) != FALSE;
    }

    bool MakeFile(const std::wstring& path, const std::string& text) {
        made_files.push_back(path);
        return WriteFileText(path, text);
    }
};

TEST_P(ModulePath, ConfigurationIsTheOneBesideTheLibrary) {
    const PlaceCase& c = GetParam();
    const char* built = std::getenv("TAVRO_TEST_DRIVER");
    ASSERT_NE(built, nullptr);
    const std::string source(built);
    const std::string configuration = FileText(source.substr(0, source.rfind('\\') + 1) + "cfg_TavroPad_Interface.xml");
    ASSERT_FALSE(configuration.empty());

    std::wstring directory = base;
    for (int level = 0; level < c.depth; ++level) {
        directory += L"\\";
        directory += c.directory_name;
        ASSERT_TRUE(MakeDirectory(directory));
    }
    const std::wstring library = directory + L"\\Tavro_OPOS.dll";
    ASSERT_EQ(library.size() > MAX_PATH, c.depth == LONG_NAME_DEPTH);
    made_files.push_back(library);
    ASSERT_TRUE(CopyFileW(Extended(WideOf(source)).c_str(), Extended(library).c_str(), FALSE));
    if (c.configuration_beside) {
        ASSERT_TRUE(MakeFile(directory + L"\\" + CONFIG_FILE_NAME, configuration));
    }
    if (c.configuration_at_root) {
        ASSERT_TRUE(MakeFile(root_file, configuration));
    }

    ASSERT_TRUE(SetEnvironmentVariableW(LIBRARY_VARIABLE, library.c_str()));
    win32_test::ChildProcess opener("--open-through");
    ASSERT_TRUE(opener.Started());
    EXPECT_EQ(opener.ReadLine(), "open " + std::to_string(c.open_result));
    if (c.open_result == RESULT_SUCCESS) {
        EXPECT_EQ(opener.ReadLine(), std::string("version ") + SIMULATOR_VERSION);
    }
    EXPECT_EQ(opener.WaitForExit(EXIT_BOUND_MS), 0);
}

INSTANTIATE_TEST_SUITE_P(Win32, ModulePath, testing::ValuesIn(PLACE_CASES),
                         [](const testing::TestParamInfo<PlaceCase>& test) { return test.param.name; });

// The child's part: opens the pad through the library in
// TAVRO_TEST_LIBRARY and says what the open and the version gave.
int OpenThroughLibrary() {
    std::wstring library(LONGEST_PATH, L'\0');
    library.resize(GetEnvironmentVariableW(LIBRARY_VARIABLE, library.data(), LONGEST_PATH));
    const HMODULE module = LoadLibraryW(Extended(library).c_str());
    driver_loader::DriverExports driver;
    if (module == nullptr || !driver_loader::FindDriverExports(module, driver)) {
        std::printf("cannot load the copy\n");
        return 1;
    }
    const TavroResultCode opened = driver.pay_open(nullptr, "RS232");
    std::printf("open %d\n", opened);
    if (opened == RESULT_SUCCESS) {
        uint8_t text[TAVRO_VERSION_BUFFER_SIZE] = {};
        int32_t length = 0;
        driver.pay_get_version(text, &length);
        std::printf("version %s\n", std::string(text, text + length).c_str());
        driver.pay_close();
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--open-through") {
        return OpenThroughLibrary();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
