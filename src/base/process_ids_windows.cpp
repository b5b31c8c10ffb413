// SPDX-License-Identifier: Apache-2.0
// The process numbers and the host name of process_ids.h on Windows.
#include "base/process_ids.h"

#include <windows.h>

// Asks Win32 for this process's number, the host name and whether a process runs, with doubt
// counted as running.
long process_number() { return static_cast<long>(GetCurrentProcessId()); }

std::string host_name() {
    DWORD size = 0;
    GetComputerNameExA(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0) return "";
    std::string name(size, '\0');
    if (GetComputerNameExA(ComputerNameDnsHostname, name.data(), &size) == 0) return "";
    // The first call's size counts the terminating null, the second's does not: 5, then 4 for
    // "node".
    name.resize(size);
    return name;
}

bool process_running(long pid) {
    if (pid <= 0 || static_cast<unsigned long long>(pid) > MAXDWORD) return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // refused: it runs
    // An ended process can still be opened while other handles to it exist, so its signaled state
    // is polled without waiting.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return !ended;
}
