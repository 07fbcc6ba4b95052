// The serial port on Windows: a COM port opened for exclusive, synchronous
// use; its line set from a mode-style text by BuildCommDCBA, with the flow
// control forced off, and its reads bounded by the port's time-outs.
//
// The port is not opened for overlapped I/O, so a read cannot wait on a
// wake signal as well: ReadPort ignores wake, and the read time-outs (at
// most READ_TOTAL_TIMEOUT_MS) bound how long a waker waits.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/never_destroyed.h"
#include "platform/system_backends.h"

namespace platform {
namespace {

constexpr DWORD QUEUE_SIZE = 4096;

// The DCB's flags are bit-fields in the 32-bit word that follows BaudRate.
// Cleared: fParity, fOutxCtsFlow, fOutxDsrFlow, the high bit of fDtrControl,
// fDsrSensitivity, fTXContinueOnXoff, fOutX, fInX, fErrorChar, fNull, the
// high bit of fRtsControl and fAbortOnError. Set: the low bits of
// fDtrControl and fRtsControl (DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE).
// Without XON/XOFF a stray XOFF in the pen data cannot stall the writes.
constexpr uint32_t DCB_FLAGS_CLEARED = 0x6FEE;
constexpr uint32_t DCB_FLAGS_SET = 0x1010;
constexpr size_t DCB_FLAGS_OFFSET = offsetof(DCB, BaudRate) + sizeof(DWORD);
static_assert(DCB_FLAGS_OFFSET + sizeof(uint32_t) == offsetof(DCB, wReserved),
              "the DCB's flag word lies between BaudRate and wReserved");

HANDLE PortOf(SerialHandle handle) { return reinterpret_cast<HANDLE>(handle); }

void ForceFlowControlOff(DCB& dcb) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&dcb);
    uint32_t flags = 0;
    std::memcpy(&flags, bytes + DCB_FLAGS_OFFSET, sizeof flags);
    flags = (flags & ~DCB_FLAGS_CLEARED) | DCB_FLAGS_SET;
    std::memcpy(bytes + DCB_FLAGS_OFFSET, &flags, sizeof flags);
}

// A total of 0 asks for what has arrived: the interval MAXDWORD with no
// total makes ReadFile return at once.
bool ApplyReadTimeouts(HANDLE port, ReadTimeouts read_timeouts) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout =
        read_timeouts.total_ms == 0 ? MAXDWORD : static_cast<DWORD>(read_timeouts.interval_ms);
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(read_timeouts.total_ms);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

class Win32SerialBackend final : public SerialBackend {
public:
    SerialHandle OpenPort(const char* device_name) override {
        if (device_name == nullptr) {
            return INVALID_SERIAL_HANDLE;
        }
        const HANDLE port =
            CreateFileA(device_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return port == INVALID_HANDLE_VALUE ? INVALID_SERIAL_HANDLE : reinterpret_cast<SerialHandle>(port);
    }

    bool ConfigurePort(SerialHandle handle, const char* line_settings) override {
        if (handle == INVALID_SERIAL_HANDLE || line_settings == nullptr) {
            return false;
        }
        const HANDLE port = PortOf(handle);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(port, &dcb) || !BuildCommDCBA(line_settings, &dcb)) {
            return false;
        }
        ForceFlowControlOff(dcb);
        if (!SetCommState(port, &dcb)) {
            return false;
        }
        SetupComm(port, QUEUE_SIZE, QUEUE_SIZE);
        return ApplyReadTimeouts(port, DEFAULT_READ_TIMEOUTS);
    }

    void PurgePort(SerialHandle handle) override {
        if (handle != INVALID_SERIAL_HANDLE) {
            PurgeComm(PortOf(handle), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        }
    }

    int WritePort(SerialHandle handle, const uint8_t* data, int count) override {
        if (handle == INVALID_SERIAL_HANDLE || count < 0 || (count > 0 && data == nullptr)) {
            return -1;
        }
        DWORD written = 0;
        if (!WriteFile(PortOf(handle), data, static_cast<DWORD>(count), &written, nullptr)) {
            return -1;
        }
        return static_cast<int>(written);
    }

    int ReadPort(SerialHandle handle, uint8_t* buffer, int count, ReadTimeouts timeouts, const WakeSignal*) override {
        if (handle == INVALID_SERIAL_HANDLE || count < 0 || (count > 0 && buffer == nullptr) ||
            !ApplyReadTimeouts(PortOf(handle), timeouts)) {
            return -1;
        }
        DWORD read = 0;
        if (!ReadFile(PortOf(handle), buffer, static_cast<DWORD>(count), &read, nullptr)) {
            return -1;
        }
        return static_cast<int>(read);
    }

    void ClosePort(SerialHandle handle) override {
        if (handle != INVALID_SERIAL_HANDLE) {
            CloseHandle(PortOf(handle));
        }
    }
};

}  // namespace

// Never destroyed: a capture thread may still read through it while the
// process exits.
SerialBackend& SystemSerialBackend() {
    static NeverDestroyed<Win32SerialBackend> backend;
    return backend.value;
}

}  // namespace platform
