// tavro serve: the pad for web pages, over HTTP and a WebSocket on the
// loopback interface.

#include <cstdio>
#include <cstdlib>

#include "commands/commands.h"
#include "pad/driver_library.h"
#include "pad/pad_connection.h"
#include "pad/pad_identity.h"
#include "serve/pad_worker.h"
#include "serve/peer_user.h"
#include "serve/request_guard.h"
#include "serve/web_service.h"

namespace tavro_tool {
namespace {

constexpr int MAX_PORT = 65535;

bool PortOption(const CommandOptions& options, int& port, std::string& error) {
    // The default goes through the same parse as a given port, so there is one path to check.
    const std::string text = TextOption(options, "port", std::to_string(tavro_serve::DEFAULT_PORT));
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // Text such as "80x" stops strtol at the x and is refused. An empty text needs its own test,
    // as end would point at its terminator and it would pass as 0. A number too big for long comes
    // back as the largest or smallest long, which the range refuses.
    if (text.empty() || *end != '\0' || number < 0 || number > MAX_PORT) {
        error = "--port needs a port number from 0 to 65535, not '" + text + "'";
        return false;
    }
    port = static_cast<int>(number);
    return true;
}

bool OriginOptions(const CommandOptions& options, std::vector<std::string>& origins, std::string& error) {
    const auto given = options.lists.find("origin");
    if (given == options.lists.end()) {
        return true;
    }
    // The first origin that does not normalize ends the command, so a partly filled list is never
    // served.
    for (const std::string& text : given->second) {
        std::string origin;
        if (!tavro_serve::NormalizeOrigin(text, origin, error)) {
            error = "--origin: " + error;
            return false;
        }
        origins.push_back(origin);
    }
    return true;
}

bool UserOptions(const CommandOptions& options, std::vector<uint32_t>& uids, std::string& error) {
    const auto given = options.lists.find("allow-user");
    if (given == options.lists.end()) {
        return true;
    }
    for (const std::string& name : given->second) {
        // Names become user ids once, at the start, so a name that cannot be resolved stops the
        // command before it listens.
        uint32_t uid = 0;
        if (!tavro_serve::UserIdByName(name, uid, error)) {
            error = "--allow-user: " + error;
            return false;
        }
        uids.push_back(uid);
    }
    return true;
}

}  // namespace

int RunServeCommand(const CommandOptions& options) {
    std::string error;
    std::string link;
    tavro_serve::ServiceSettings settings;
    if (!LinkOption(options, link, error) || !PortOption(options, settings.port, error) ||
        !OriginOptions(options, settings.extra_origins, error) || !UserOptions(options, settings.extra_users, error)) {
        return FailUsage(error);
    }
    const std::unique_ptr<DriverLibrary> driver = LoadDriver(TextOption(options, "driver", ""), error);
    if (!driver) {
        return Fail(error);
    }
    // Declaration order matters: pad takes the driver's exports and service takes pad, so on
    // return service goes first, then pad, then the driver.
    tavro_serve::PadWorker pad(driver->Exports(), link);
    tavro_serve::WebService service(pad, settings, {PadIdentity(*driver, link, std::nullopt), DriverVersion(*driver)});
    std::string note;
    // Listening comes before the address is printed, so a failure here is reported without first
    // announcing a page. A note alone does not stop the service.
    if (!service.Listen(error, note)) {
        return Fail(error);
    }
    if (!note.empty()) {
        std::fprintf(stderr, "tavro serve: %s\n", note.c_str());
    }
    // The port is asked of the service, since --port 0 is accepted and 0 is no port a browser can
    // open.
    std::printf("tavro serve: the %s pad at http://localhost:%d/ (Ctrl-C ends)\n", link.c_str(), service.Port());
    // Output to a pipe is buffered and Run holds this thread until the service ends; without the
    // flush a reader there could wait for the address until then.
    std::fflush(stdout);
    service.Run(true);
    std::printf("tavro serve: stopped\n");
    return EXIT_OK;
}

}  // namespace tavro_tool
