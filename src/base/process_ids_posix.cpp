// SPDX-License-Identifier: Apache-2.0
// The process numbers and the host name of process_ids.h on POSIX systems.
#include "base/process_ids.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

long process_number() { return static_cast<long>(::getpid()); }

std::string host_name() {
    // POSIX bounds a host name at HOST_NAME_MAX (255 at most); one byte more
    // shows a name cut short, which is then not used.
    std::string name(257, '\0');
    if (::gethostname(name.data(), name.size() - 1) != 0) return "";
    name.resize(name.find('\0'));
    return name.size() < 256 ? name : "";
}

bool process_running(long pid) {
    if (pid <= 0 || pid != static_cast<long>(static_cast<pid_t>(pid))) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}
