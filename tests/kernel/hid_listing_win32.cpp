// clang-format off
#include <windows.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <algorithm>
#include <cctype>
#include <vector>

#include "hid_listing.h"

namespace pad_service {

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values other than EOF,
// which a plain char could give.
std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

// The device's interface path carries its unique name, as wine's HID bus
// makes the path.
bool HidDeviceListed(const std::string& unique_name) {
    GUID hid_class{};
    HidD_GetHidGuid(&hid_class);
    const HDEVINFO list = SetupDiGetClassDevsA(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The name and each path are both lowered before the search, so a difference in letter case
    // cannot hide the pad.
    const std::string wanted = Lowercase(unique_name);
    bool listed = false;
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof interface_data;
    for (DWORD index = 0; !listed && SetupDiEnumDeviceInterfaces(list, nullptr, &hid_class, index, &interface_data);
         ++index) {
        DWORD required = 0;
        // Called without a buffer, this fails by design and only reports how many bytes the path
        // needs; the second call fills a buffer of that size.
        SetupDiGetDeviceInterfaceDetailA(list, &interface_data, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            continue;
        }
        std::vector<unsigned char> storage(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        // The size of the fixed structure is wanted here, not of the whole buffer; the call fails
        // on another value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(list, &interface_data, detail, required, nullptr, nullptr) ||
            Lowercase(detail->DevicePath).find(wanted) == std::string::npos) {
            continue;
        }
        const HANDLE device = CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // A matching path that cannot be opened does not count, and the search goes on with the
        // next index.
        listed = device != INVALID_HANDLE_VALUE;
        if (listed) {
            CloseHandle(device);
        }
    }
    SetupDiDestroyDeviceInfoList(list);
    return listed;
}

}  // namespace pad_service
