#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "platform/never_destroyed.h"
#include "platform/trace_sink.h"

namespace platform {
namespace {

// A descriptor the lines are written to: the standard error, or a file
// opened with O_APPEND, so that each line lands whole at the file's end,
// also beside another process tracing into the same file.
class DescriptorSink final : public TraceSink {
public:
    explicit DescriptorSink(int descriptor) : fd(descriptor) {}
    void WriteLine(const char* line, size_t length) override {
        while (write(fd, line, length) < 0 && errno == EINTR) {
        }
    }

private:
    int fd;
};

// The system log, under the ident "tavro", one message a line.
class SyslogSink final : public TraceSink {
public:
    SyslogSink() { openlog("tavro", LOG_PID, LOG_USER); }
    void WriteLine(const char* line, size_t length) override {
        const int without_end = length > 0 ? static_cast<int>(length - 1) : 0;
        syslog(LOG_INFO, "%.*s", without_end, line);
    }
};

TraceSink* OpenFileSink(const std::string& path) {
    // The trace tells of one user's device use: a file it creates is that
    // user's alone.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        return nullptr;
    }
    static NeverDestroyed<DescriptorSink> file(fd);
    return &file.value;
}

}  // namespace

TraceSink* OpenTraceSink(const std::string& target) {
    if (target == "stderr" || target == "debug") {
        static NeverDestroyed<DescriptorSink> standard_error(STDERR_FILENO);
        return &standard_error.value;
    }
    if (target == "syslog") {
        static NeverDestroyed<SyslogSink> system_log;
        return &system_log.value;
    }
    return OpenFileSink(target);
}

}  // namespace platform
