#pragma once

// The driver, loaded at run time from a path of our choosing: the driver
// reads its configuration next to the library file, so loading a copy from a
// private directory gives that copy its own configuration and its own state.

#include <memory>
#include <string>

#include "tavro_opos.h"

namespace tavro_tool {

inline constexpr const char* DRIVER_FILE_NAME = "libTavro_OPOS.so";
inline constexpr const char* CONFIG_FILE_NAME = "cfg_TavroPad_Interface.xml";

struct DriverFunctions {
    TavroResultCode(TAVRO_CALL* Pay_Open)(const char*, const char*);
    TavroResultCode(TAVRO_CALL* Pay_GetVersion)(uint8_t*, int32_t*);
    TavroResultCode(TAVRO_CALL* Pay_Close)();
    TavroResultCode(TAVRO_CALL* Tavro_StartCapture)(CaptureCallback, int32_t);
    TavroResultCode(TAVRO_CALL* Tavro_ClearSignature)();
    TavroResultCode(TAVRO_CALL* Tavro_ExitCapture)();
};

class DriverLibrary {
public:
    // Loads the library at path and resolves the six exports; nullptr and a
    // message in error when that fails.
    static std::unique_ptr<DriverLibrary> Load(const std::string& path, std::string& error);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    const DriverFunctions& Functions() const { return functions; }
    const std::string& Path() const { return path; }
    // The configuration file the driver reads: next to the library.
    std::string ConfigPath() const;

private:
    DriverLibrary(void* handle, std::string library_path, DriverFunctions resolved);

    void* handle;
    std::string path;
    DriverFunctions functions;
};

// The library to load when none is named: libTavro_OPOS.so next to the tavro
// program, else the one in the build's lib directory. "" when neither exists.
std::string DefaultDriverPath();

// path, or DefaultDriverPath() when path is empty; "" and a message in error
// when there is none.
std::string ChooseDriverPath(const std::string& path, std::string& error);

// Loads the library ChooseDriverPath(path) names.
std::unique_ptr<DriverLibrary> LoadDriver(const std::string& path, std::string& error);

}  // namespace tavro_tool
