#pragma once

namespace tavro_tool {

// Makes the first SIGINT (Ctrl-C), SIGTERM or SIGHUP a request to end the
// capture, so that it ends cleanly and its files are written; a second one
// ends the program as usual. A broken pipe on the output (SIGPIPE) asks the
// same, and later ones are ignored.
void InstallInterruptHandler();
bool InterruptRequested();

}  // namespace tavro_tool
