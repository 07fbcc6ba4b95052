#include "process_counts.h"

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <vector>

namespace win32_test {

namespace {

// One entry of the system's handle table, as NtQuerySystemInformation's
// class 16 (SystemHandleInformation) lists them.
struct SystemHandleEntry {
    ULONG process_id;
    BYTE object_type;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

struct SystemHandleList {
    ULONG count;
    SystemHandleEntry entries[1];
};

}  // namespace

int HandleCount() {
    constexpr auto SYSTEM_HANDLE_INFORMATION = static_cast<SYSTEM_INFORMATION_CLASS>(16);
    std::vector<char> table(1 << 22);
    ULONG length = 0;
    if (NtQuerySystemInformation(SYSTEM_HANDLE_INFORMATION, table.data(), static_cast<ULONG>(table.size()), &length) !=
        0) {
        return -1;
    }
    const auto* list = reinterpret_cast<const SystemHandleList*>(table.data());
    int count = 0;
    for (ULONG i = 0; i < list->count; ++i) {
        count += list->entries[i].process_id == GetCurrentProcessId() ? 1 : 0;
    }
    return count;
}

int ThreadCount() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace win32_test
