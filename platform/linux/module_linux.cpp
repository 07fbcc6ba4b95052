#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/bounded_read.h"
#include "platform/module.h"
#include "platform/system_error.h"

namespace platform {

std::string DriverModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DriverModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

// The linker's -z nodelete has pinned the library.
void PinDriverModule() {}

char PathSeparator() { return '/'; }

ModuleHandle LoadModule(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* FindModuleSymbol(ModuleHandle module, const char* name) { return dlsym(module, name); }

void FreeModule(ModuleHandle module) { dlclose(module); }

namespace {

// A regular file only; EINTR restarts the read.
FileRead ReadOpenedFile(int descriptor, size_t max_bytes, std::string& content, std::string* refusal) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        if (refusal != nullptr) {
            *refusal = S_ISDIR(status.st_mode) ? "a directory, not a regular file" : "not a regular file";
        }
        return FileRead::Refused;
    }
    const auto read_chunk = [descriptor](char* buffer, size_t count) -> long long {
        for (;;) {
            const ssize_t n = read(descriptor, buffer, count);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    };
    return ReadFileOfSize(static_cast<unsigned long long>(status.st_size), max_bytes, read_chunk, content, refusal);
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the
// type is checked on the opened descriptor, so a swap after the check cannot
// slip another file in.
FileRead ReadRegularFile(const std::string& path, size_t max_bytes, std::string& content, std::string* refusal) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return FileRead::Missing;
        }
        if (refusal != nullptr) {
            *refusal = LastSystemErrorText();
        }
        return FileRead::Refused;
    }
    const FileRead result = ReadOpenedFile(descriptor, max_bytes, content, refusal);
    close(descriptor);
    return result;
}

}  // namespace platform
