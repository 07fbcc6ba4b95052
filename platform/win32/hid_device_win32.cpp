// The HID backend on Windows: the HID class's device interfaces from the
// device setup API, opened for overlapped I/O. Every read and write goes
// through one manual-reset event, made at the first open and kept for the
// life of the process; the transport starts one operation at a time.
//
// An operation that gives up (a time-out, a wake) cancels its I/O and waits
// for the cancellation to complete before it returns, so that no OVERLAPPED
// record or buffer is left in the system's hands.

// clang-format off
#include <windows.h>
#include <setupapi.h>
// mingw-w64's HID headers declare C functions without extern "C".
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <mutex>
#include <string>
#include <vector>

#include "platform/never_destroyed.h"
#include "platform/system_backends.h"
#include "platform/system_error.h"

namespace platform {
namespace {

// The most input reports the HID class keeps for one handle.
constexpr ULONG INPUT_REPORTS_KEPT = 512;

HANDLE DeviceOf(HidHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// The path of the interface at index; false when there is none, or its
// detail cannot be had.
bool InterfacePath(HDEVINFO list, GUID& hid_class, DWORD index, std::string& path) {
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof interface_data;
    if (!SetupDiEnumDeviceInterfaces(list, nullptr, &hid_class, index, &interface_data)) {
        return false;
    }
    // The first call only reports the size the detail needs.
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailA(list, &interface_data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        return false;
    }
    std::vector<unsigned char> storage(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // The fixed part's size, as the system checks it (5 in a 32-bit build).
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(list, &interface_data, detail, required, nullptr, nullptr)) {
        return false;
    }
    path = detail->DevicePath;
    return true;
}

class Win32HidBackend final : public HidBackend {
public:
    // The interfaces in the system's order. When one's detail cannot be had
    // the search ends there: the list holds the ones before it.
    bool EnumerateDevices(std::vector<std::string>& paths) override {
        GUID hid_class{};
        HidD_GetHidGuid(&hid_class);
        const HDEVINFO list = SetupDiGetClassDevsA(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (list == INVALID_HANDLE_VALUE) {
            return false;
        }
        paths.clear();
        std::string path;
        for (DWORD index = 0; InterfacePath(list, hid_class, index, path); ++index) {
            paths.push_back(path);
        }
        SetupDiDestroyDeviceInfoList(list);
        return true;
    }

    HidHandle OpenDevice(const std::string& path) override {
        OpenFailure failure;
        return OpenDeviceWithReason(path, failure);
    }

    // Windows keeps keyboards and mice to itself, so a device refused here
    // is not taken for a pad this user may not open.
    HidHandle OpenDeviceWithReason(const std::string& path, OpenFailure& failure) override {
        const HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            failure = {OpenFault::Other, path + " cannot be opened: " + LastSystemErrorText()};
            return INVALID_HID_HANDLE;
        }
        if (IoEvent() == nullptr) {
            CloseHandle(device);
            return INVALID_HID_HANDLE;
        }
        // The HID class keeps 32 input reports for a handle by default and
        // drops the oldest beyond: a pad that sends a report every 5 ms
        // fills that while the capture thread waits 160 ms for the CPU. A
        // system that refuses keeps its default.
        HidD_SetNumInputBuffers(device, INPUT_REPORTS_KEPT);
        return reinterpret_cast<HidHandle>(device);
    }

    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        HIDD_ATTRIBUTES device_attributes{};
        device_attributes.Size = sizeof device_attributes;
        if (!HidD_GetAttributes(DeviceOf(handle), &device_attributes)) {
            return false;
        }
        attributes.vendor_id = device_attributes.VendorID;
        attributes.product_id = device_attributes.ProductID;
        return true;
    }

    bool GetCaps(HidHandle handle, HidCaps& caps) override {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(DeviceOf(handle), &preparsed)) {
            return false;
        }
        HIDP_CAPS device_caps{};
        const bool read = HidP_GetCaps(preparsed, &device_caps) == HIDP_STATUS_SUCCESS;
        HidD_FreePreparsedData(preparsed);
        if (!read) {
            return false;
        }
        caps.input_report_length = device_caps.InputReportByteLength;
        caps.output_report_length = device_caps.OutputReportByteLength;
        return true;
    }

    IoResult ReadReport(HidHandle handle, uint8_t* buffer, int length, int timeout_ms,
                        const WakeSignal* wake) override {
        const HANDLE device = DeviceOf(handle);
        const HANDLE io_event = IoEvent();
        if (io_event == nullptr || length < 1) {
            return {IoStatus::Failed, 0};
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = io_event;
        DWORD count = 0;
        if (ReadFile(device, buffer, static_cast<DWORD>(length), &count, &overlapped)) {
            return {IoStatus::Completed, static_cast<int>(count)};
        }
        if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
            NoteIoFailure(static_cast<int>(error));
            return {IoStatus::Failed, 0};
        }

        const HANDLE waits[] = {io_event, wake != nullptr ? reinterpret_cast<HANDLE>(wake->NativeHandle()) : nullptr};
        const DWORD wait_count = wake != nullptr ? 2 : 1;
        const DWORD waited = WaitForMultipleObjects(wait_count, waits, FALSE, static_cast<DWORD>(timeout_ms));
        if (waited == WAIT_OBJECT_0) {
            // A read that ended with an error counts as a report of no bytes.
            const BOOL succeeded = GetOverlappedResult(device, &overlapped, &count, FALSE);
            ResetEvent(io_event);
            return {IoStatus::Completed, succeeded ? static_cast<int>(count) : 0};
        }

        if (!CancelIo(device)) {
            NoteIoFailure(static_cast<int>(GetLastError()));
            ResetEvent(io_event);
            return {IoStatus::Failed, 0};
        }
        // A report that arrived just before the cancellation is kept.
        const BOOL completed = GetOverlappedResult(device, &overlapped, &count, TRUE);
        ResetEvent(io_event);
        if (completed && count > 0) {
            return {IoStatus::Completed, static_cast<int>(count)};
        }
        return {waited == WAIT_OBJECT_0 + 1 ? IoStatus::Woken : IoStatus::TimedOut, 0};
    }

    IoStatus WriteReport(HidHandle handle, const uint8_t* buffer, int length, int timeout_ms) override {
        const HANDLE device = DeviceOf(handle);
        const HANDLE io_event = IoEvent();
        if (io_event == nullptr || length < 1) {
            return IoStatus::Failed;
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = io_event;
        DWORD written = 0;
        if (WriteFile(device, buffer, static_cast<DWORD>(length), &written, &overlapped)) {
            return IoStatus::Completed;
        }
        if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
            NoteIoFailure(static_cast<int>(error));
            return IoStatus::Failed;
        }
        if (WaitForSingleObject(io_event, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0) {
            const BOOL succeeded = GetOverlappedResult(device, &overlapped, &written, FALSE);
            ResetEvent(io_event);
            return succeeded != FALSE ? IoStatus::Completed : IoStatus::Failed;
        }
        // Still pending: end it before the report buffer and the record go.
        if (CancelIo(device)) {
            GetOverlappedResult(device, &overlapped, &written, TRUE);
        }
        ResetEvent(io_event);
        return IoStatus::TimedOut;
    }

    void CloseDevice(HidHandle handle) override { CloseHandle(DeviceOf(handle)); }

private:
    std::once_flag io_event_made;
    HANDLE shared_io_event = nullptr;

    // Manual reset, made signalled; nullptr when it could not be made.
    HANDLE IoEvent() {
        std::call_once(io_event_made, [this] { shared_io_event = CreateEventA(nullptr, TRUE, TRUE, nullptr); });
        return shared_io_event;
    }
};

}  // namespace

// Never destroyed: a capture thread may still read through it while the
// process exits.
HidBackend& SystemHidBackend() {
    static NeverDestroyed<Win32HidBackend> backend;
    return backend.value;
}

}  // namespace platform
