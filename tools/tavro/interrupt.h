#pragma once

namespace tavro_tool {

// Makes the first Ctrl-C (SIGINT) a request to end the capture; a second one
// ends the program as usual.
void InstallInterruptHandler();
bool InterruptRequested();

}  // namespace tavro_tool
