// The serial port on Windows: a COM port opened for exclusive, overlapped
// use; its line set from a mode-style text by BuildCommDCBA, with the flow
// control forced off.
//
// A read is an overlapped ReadFile bounded by the port's time-outs, waited
// on together with the wake signal's event, so that a waker need not wait
// for the time-outs. A read or write that gives up cancels its I/O and waits
// for the cancellation to complete before it returns, so that no OVERLAPPED
// record or buffer is left in the system's hands; the bytes a cancelled read
// had taken are kept.

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/never_destroyed.h"
#include "platform/system_error.h"
#include "platform/system_backends.h"

namespace platform {
namespace {

// A COM port opens for one program at a time: Windows refuses a second
// opener with "access denied".
OpenFailure ExplainPortOpenError(const char* device_name, DWORD error) {
    const std::string name = device_name;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return {OpenFault::Missing, name + " does not exist: " + SystemErrorText(static_cast<int>(error))};
    }
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        return {OpenFault::Busy, name + " is in use by another program (Windows lets one program open a port): " +
                                     SystemErrorText(static_cast<int>(error))};
    }
    return {OpenFault::Other, name + " cannot be opened: " + SystemErrorText(static_cast<int>(error))};
}

constexpr DWORD QUEUE_SIZE = 4096;
// A write the line has taken no byte of for this long, beyond the time its
// bytes take at the line's rate, has stalled: it fails rather than hold the
// link for ever. A line without flow control drains at its rate.
constexpr DWORD WRITE_STALL_TIMEOUT_MS = 2000;
// The port's total time-out ends a read; a port that ignored it would be
// given up this long after.
constexpr DWORD READ_COMPLETION_SLACK_MS = 1000;
// Bits a byte may take on the line: start, 8 data, parity, 2 stop.
constexpr DWORD MOST_BITS_PER_BYTE = 12;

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

// An open port: the file, an event each for its reads and its writes (manual
// reset), and the read time-outs last set on it, so that a read whose
// time-outs did not change sets none.
struct Port {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE read_event = nullptr;
    HANDLE write_event = nullptr;
    bool read_timeouts_known = false;
    DWORD read_interval = 0;
    DWORD read_total = 0;
    // How long the line takes for one byte, rounded up; 0 until configured.
    DWORD byte_time_ms = 0;
};

Port* PortOf(SerialHandle handle) { return reinterpret_cast<Port*>(handle); }

void ClosePortHandles(Port& port) {
    for (HANDLE handle : {port.read_event, port.write_event}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    if (port.file != INVALID_HANDLE_VALUE) {
        CloseHandle(port.file);
    }
}

void ForceFlowControlOff(DCB& dcb) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&dcb);
    uint32_t flags = 0;
    std::memcpy(&flags, bytes + DCB_FLAGS_OFFSET, sizeof flags);
    flags = (flags & ~DCB_FLAGS_CLEARED) | DCB_FLAGS_SET;
    std::memcpy(bytes + DCB_FLAGS_OFFSET, &flags, sizeof flags);
}

// A total of 0 asks for what has arrived: the interval MAXDWORD with no
// total makes ReadFile return at once. An interval of 0 would turn the
// interval time-out off, not end the read at the first pause: it becomes the
// shortest the port knows.
bool ApplyReadTimeouts(Port& port, ReadTimeouts read_timeouts) {
    const DWORD interval = read_timeouts.total_ms == 0
                               ? MAXDWORD
                               : static_cast<DWORD>(read_timeouts.interval_ms > 0 ? read_timeouts.interval_ms : 1);
    const DWORD total = static_cast<DWORD>(read_timeouts.total_ms);
    if (port.read_timeouts_known && port.read_interval == interval && port.read_total == total) {
        return true;
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = interval;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = total;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    port.read_timeouts_known = SetCommTimeouts(port.file, &timeouts) != FALSE;
    port.read_interval = interval;
    port.read_total = total;
    return port.read_timeouts_known;
}

// Waits for the pending I/O until its event is set, wake is set or the time
// has passed; an I/O still pending then is cancelled. Either way it has
// completed on return, with its bytes in transferred. False when it ended
// with an error of its own, not by the cancellation.
bool FinishIo(HANDLE file, OVERLAPPED& overlapped, DWORD wait_ms, const WakeSignal* wake, DWORD& transferred) {
    const HANDLE waits[] = {overlapped.hEvent,
                            wake != nullptr ? reinterpret_cast<HANDLE>(wake->NativeHandle()) : nullptr};
    const DWORD wait_count = wake != nullptr ? 2 : 1;
    if (WaitForMultipleObjects(wait_count, waits, FALSE, wait_ms) != WAIT_OBJECT_0) {
        CancelIo(file);
    }
    transferred = 0;
    if (GetOverlappedResult(file, &overlapped, &transferred, TRUE)) {
        return true;
    }
    // A cancelled read reports the bytes it had taken with an error, and
    // wine ends a read at its time-out with one.
    const DWORD error = GetLastError();
    return error == ERROR_OPERATION_ABORTED || error == ERROR_TIMEOUT;
}

// What a read that ended well brought: nothing means its time ran out.
IoResult BytesRead(DWORD read) {
    return read > 0 ? IoResult{IoStatus::Completed, static_cast<int>(read)} : IoResult{IoStatus::TimedOut, 0};
}

constexpr IoResult FAILED_IO{IoStatus::Failed, 0};

// A read or write the system failed, with its words noted for the reasons.
IoResult SystemFailedIo() {
    NoteIoFailure(static_cast<int>(GetLastError()));
    return FAILED_IO;
}

class Win32SerialBackend final : public SerialBackend {
public:
    SerialHandle OpenPort(const char* device_name) override {
        OpenFailure failure;
        return OpenPortWithReason(device_name, failure);
    }

    SerialHandle OpenPortWithReason(const char* device_name, OpenFailure& failure) override {
        if (device_name == nullptr) {
            return INVALID_SERIAL_HANDLE;
        }
        Port* port = new Port;
        port->file = CreateFileA(device_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
        if (port->file == INVALID_HANDLE_VALUE) {
            failure = ExplainPortOpenError(device_name, GetLastError());
        }
        port->read_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        port->write_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (port->file == INVALID_HANDLE_VALUE || port->read_event == nullptr || port->write_event == nullptr) {
            ClosePortHandles(*port);
            delete port;
            return INVALID_SERIAL_HANDLE;
        }
        return reinterpret_cast<SerialHandle>(port);
    }

    bool ConfigurePort(SerialHandle handle, const char* line_settings) override {
        if (handle == INVALID_SERIAL_HANDLE || line_settings == nullptr) {
            return false;
        }
        Port& port = *PortOf(handle);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(port.file, &dcb) || !BuildCommDCBA(line_settings, &dcb)) {
            return false;
        }
        ForceFlowControlOff(dcb);
        if (!SetCommState(port.file, &dcb)) {
            return false;
        }
        SetupComm(port.file, QUEUE_SIZE, QUEUE_SIZE);
        port.byte_time_ms = dcb.BaudRate > 0 ? (MOST_BITS_PER_BYTE * 1000 + dcb.BaudRate - 1) / dcb.BaudRate : 0;
        port.read_timeouts_known = false;
        return ApplyReadTimeouts(port, DEFAULT_READ_TIMEOUTS);
    }

    void PurgePort(SerialHandle handle) override {
        if (handle != INVALID_SERIAL_HANDLE) {
            PurgeComm(PortOf(handle)->file, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        }
    }

    IoResult WritePort(SerialHandle handle, const uint8_t* data, int count) override {
        if (handle == INVALID_SERIAL_HANDLE || count < 0 || (count > 0 && data == nullptr)) {
            return FAILED_IO;
        }
        Port& port = *PortOf(handle);
        OVERLAPPED overlapped{};
        overlapped.hEvent = port.write_event;
        DWORD written = 0;
        if (!WriteFile(port.file, data, static_cast<DWORD>(count), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING) {
            return SystemFailedIo();
        }
        const DWORD wait_ms = WRITE_STALL_TIMEOUT_MS + port.byte_time_ms * static_cast<DWORD>(count);
        const bool ended_well = FinishIo(port.file, overlapped, wait_ms, nullptr, written);
        if (!ended_well || written != static_cast<DWORD>(count)) {
            NoteIoFailure(static_cast<int>(GetLastError()));
            return {IoStatus::Failed, static_cast<int>(written)};
        }
        return {IoStatus::Completed, count};
    }

    // Until count bytes arrived, the interval after the last byte, the total
    // after the start, or wake is set; with the bytes it has. An error fails
    // the read unless some bytes came first.
    IoResult ReadPort(SerialHandle handle, uint8_t* buffer, int count, ReadTimeouts timeouts,
                      const WakeSignal* wake) override {
        if (handle == INVALID_SERIAL_HANDLE || count < 0 || (count > 0 && buffer == nullptr) || timeouts.total_ms < 0) {
            return FAILED_IO;
        }
        Port& port = *PortOf(handle);
        if (!ApplyReadTimeouts(port, timeouts)) {
            return SystemFailedIo();
        }
        if (timeouts.total_ms == 0) {
            return ReadWhatHasArrived(port, buffer, count);
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = port.read_event;
        DWORD read = 0;
        if (!ReadFile(port.file, buffer, static_cast<DWORD>(count), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING) {
            return SystemFailedIo();
        }
        const DWORD wait_ms = static_cast<DWORD>(timeouts.total_ms) + READ_COMPLETION_SLACK_MS;
        const bool ended_well = FinishIo(port.file, overlapped, wait_ms, wake, read);
        return ended_well || read > 0 ? BytesRead(read) : SystemFailedIo();
    }

private:
    // Only from the bytes the port holds: a read that would wait is never
    // started (wine leaves one pending however the time-outs are set).
    static IoResult ReadWhatHasArrived(Port& port, uint8_t* buffer, int count) {
        COMSTAT status{};
        DWORD errors = 0;
        if (!ClearCommError(port.file, &errors, &status)) {
            return SystemFailedIo();
        }
        const DWORD available = std::min(status.cbInQue, static_cast<DWORD>(count));
        if (available == 0) {
            return BytesRead(0);
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = port.read_event;
        DWORD read = 0;
        if (!ReadFile(port.file, buffer, available, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) {
            return SystemFailedIo();
        }
        const bool ended_well = FinishIo(port.file, overlapped, READ_COMPLETION_SLACK_MS, nullptr, read);
        return ended_well || read > 0 ? BytesRead(read) : SystemFailedIo();
    }

public:
    void ClosePort(SerialHandle handle) override {
        if (handle != INVALID_SERIAL_HANDLE) {
            ClosePortHandles(*PortOf(handle));
            delete PortOf(handle);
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
