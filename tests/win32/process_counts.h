#pragma once

// What this process holds, to show that cycles of work leave nothing
// behind: its open handles and its threads.

namespace win32_test {

// From the system's handle table (wine's GetProcessHandleCount says 0); -1
// when the table cannot be had.
int HandleCount();
int ThreadCount();

}  // namespace win32_test
