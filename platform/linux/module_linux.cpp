#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/module.h"

namespace platform {

std::string DriverModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DriverModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

char PathSeparator() { return '/'; }

ModuleHandle LoadModule(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* FindModuleSymbol(ModuleHandle module, const char* name) { return dlsym(module, name); }

void FreeModule(ModuleHandle module) { dlclose(module); }

namespace {

// Reads until the end of the file; a file that is larger than max_bytes,
// or grows while it is read, is refused.
FileRead ReadOpenedFile(int descriptor, size_t max_bytes, std::string& content) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<unsigned long long>(status.st_size) > max_bytes) {
        return FileRead::Refused;
    }
    // One byte more than the size, to see a file that grew since.
    const auto size_now = static_cast<size_t>(status.st_size);
    std::string text(size_now + 1, '\0');
    size_t gathered = 0;
    while (gathered < text.size()) {
        const ssize_t n = read(descriptor, text.data() + gathered, text.size() - gathered);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FileRead::Refused;
        }
        gathered += static_cast<size_t>(n);
    }
    if (gathered > size_now) {
        return FileRead::Refused;
    }
    text.resize(gathered);
    content = std::move(text);
    return FileRead::Read;
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the
// type is checked on the opened descriptor, so a swap after the check cannot
// slip another file in.
FileRead ReadRegularFile(const std::string& path, size_t max_bytes, std::string& content) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ENOENT ? FileRead::Missing : FileRead::Refused;
    }
    const FileRead result = ReadOpenedFile(descriptor, max_bytes, content);
    close(descriptor);
    return result;
}

}  // namespace platform
