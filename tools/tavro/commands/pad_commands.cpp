// The short commands: one exchange with the pad between open and close.

#include <cstdio>
#include <functional>

#include "commands/commands.h"
#include "pad/driver_library.h"
#include "pad/driver_reason.h"
#include "pad/pad_connection.h"
#include "cli/result_text.h"

namespace tavro_tool {
namespace {

// Loads the driver and opens the link; a failed open's message ends with
// the driver's reason.
std::unique_ptr<DriverLibrary> OpenFromOptions(const CommandOptions& options, const std::string& link,
                                               std::string& error) {
    // When LoadDriver gives null, the && below skips the open and that null is returned with
    // LoadDriver's own error.
    std::unique_ptr<DriverLibrary> driver = LoadDriver(TextOption(options, "driver", ""), error);
    if (driver && !OpenPadConnection(*driver, link, error)) {
        // The reason is asked of the library before the return destroys driver, since it could not
        // be called once unloaded.
        error = WithDriverReason(error, *driver, TAVRO_EXPORT_PAY_OPEN);
        return nullptr;
    }
    return driver;
}

// Opens the link the options name, runs exchange on it and closes it again.
int WithOpenPad(const CommandOptions& options, const std::function<int(DriverLibrary&)>& exchange) {
    std::string error;
    std::string link;
    if (!LinkOption(options, link, error)) {
        return FailUsage(error);
    }
    const std::unique_ptr<DriverLibrary> driver = OpenFromOptions(options, link, error);
    if (!driver) {
        return Fail(error);
    }
    // Declared after driver, so it is destroyed before it: the link closes while the library is
    // still loaded, whichever way exchange returns.
    const PadConnectionCloser closer(*driver);
    return exchange(*driver);
}

}  // namespace

int Fail(const std::string& message) {
    std::fprintf(stderr, "tavro: %s\n", message.c_str());
    return EXIT_FAILED;
}

// Prints as Fail does but with its own exit status, so a script can tell a bad command line from
// work that failed.
int FailUsage(const std::string& message) {
    std::fprintf(stderr, "tavro: %s\n", message.c_str());
    return EXIT_USAGE;
}

int RunVersionCommand(const CommandOptions& options) {
    // The lambda's result becomes the command's exit status; the link is closed after it returns.
    return WithOpenPad(options, [](DriverLibrary& driver) {
        uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
        int32_t length = 0;
        const TavroResultCode result = driver.Exports().pay_get_version(text, &length);
        if (result != RESULT_SUCCESS) {
            return Fail(WithDriverReason("reading the version: " + ResultMeaning(result), driver,
                                         TAVRO_EXPORT_PAY_GET_VERSION));
        }
        // The length the driver gave bounds the print, so the text needs no terminating zero.
        std::printf("%.*s\n", static_cast<int>(length), reinterpret_cast<const char*>(text));
        return EXIT_OK;
    });
}

int RunClearCommand(const CommandOptions& options) {
    return WithOpenPad(options, [](DriverLibrary& driver) {
        // The result code is the only sign of success, so the message below waits for it.
        const TavroResultCode result = driver.Exports().clear_signature();
        if (result != RESULT_SUCCESS) {
            return Fail(WithDriverReason("clearing the signature: " + ResultMeaning(result), driver,
                                         TAVRO_EXPORT_CLEAR_SIGNATURE));
        }
        std::printf("signature cleared\n");
        return EXIT_OK;
    });
}

}  // namespace tavro_tool
