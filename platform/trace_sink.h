#pragma once

// Where the driver's trace lines go, as TAVRO_LOG names it. One backend per
// operating system.

#include <cstddef>
#include <string>

namespace platform {

class TraceSink {
public:
    // Writes one whole line, its '\n' included, in one write; a write that
    // fails is dropped.
    virtual void WriteLine(const char* line, size_t length) = 0;

protected:
    ~TraceSink() = default;
};

// The sink a TAVRO_LOG value names, made once and never destroyed:
// "stderr"; "syslog" (on Windows, the debugger's output); "debug" (on
// Windows OutputDebugStringW, elsewhere stderr); anything else is a file's
// path, opened to append and, when it is created, readable and writable by
// its owner only. nullptr when it cannot be opened.
TraceSink* OpenTraceSink(const std::string& target);

}  // namespace platform
