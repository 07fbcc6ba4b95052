// padsim: runs the pad simulator on a pseudo-terminal until interrupted.

#include <csignal>
#include <iostream>

#include "command_line.h"
#include "pty_server.h"

namespace {

// Returns 1 when the setup fails, where main returns 2 for a command line it cannot use.
int ServeSerial(padsim::ProgramOptions& options, const sigset_t& stop_signals) {
    // A recording without samples is refused, because an empty signature in PadConfig selects the
    // built-in one, which would then play in its place.
    if (!options.recording_path.empty() &&
        (!padsim::LoadRecording(options.recording_path, options.pad.signature) || options.pad.signature.empty())) {
        std::cerr << "padsim: cannot use recording " << options.recording_path << "\n";
        return 1;
    }
    padsim::PtyPadServer server(options.pad, options.serve);
    if (!server.Start()) {
        std::cerr << "padsim: cannot open a pseudo-terminal\n";
        return 1;
    }
    // The slave path exists only after Start, so the interface file is written last. On failure
    // the server's destructor stops the thread and closes the line.
    if (!options.config_directory.empty() &&
        !padsim::WriteSerialConfig(options.config_directory, server.SlavePath(), options.baud_rate)) {
        std::cerr << "padsim: cannot write the interface file in " << options.config_directory << "\n";
        return 1;
    }
    // The flush of std::endl matters here: with output going to a pipe, a waiting reader would
    // otherwise not see the path while the program sits in sigwait.
    std::cout << "padsim: serving on " << server.SlavePath() << std::endl;
    int received = 0;
    // SIGINT and SIGTERM both end in the same orderly Stop and exit code 0.
    sigwait(&stop_signals, &received);
    server.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    padsim::ProgramOptions options;
    std::string error;
    if (!padsim::ParseCommandLine(arguments, options, error)) {
        std::cerr << "padsim: " << error << "\n" << padsim::UsageText();
        return 2;
    }
    if (options.help) {
        std::cout << padsim::UsageText();
        return 0;
    }
    // Block the stop signals before any thread starts, so that only the
    // sigwait below takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    switch (options.mode) {
        case padsim::ServeMode::Serial:
            return ServeSerial(options, stop_signals);
        case padsim::ServeMode::None:
            break;
    }
    std::cerr << "padsim: choose a link (--serial)\n" << padsim::UsageText();
    return 2;
}
