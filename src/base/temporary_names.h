// SPDX-License-Identifier: Apache-2.0
// The names of the temporary files beside the outputs, and the removal of
// those that a run killed outright (SIGKILL, the out-of-memory killer, a
// power cut) left behind.
//
// A temporary file is named NAME.tmp-HOST-PID-N: the output's name
// (shortened where the whole would pass the longest file name), the name
// of the host that ran the program, the process number of the run and a
// counter. A later run that writes the same output removes such a file
// when its host is this host and no process with its number runs, or the
// number is the run's own and the run did not make the file: no run can
// own it then. Files of another host (a shared folder), of another process
// that runs, links and any other name are left as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// `host` as it stands in a temporary file's name: letters, digits, '-',
// '.' and '_' kept, every other byte as %HH; a result longer than 40 bytes
// is cut to 23 bytes, '~' and 16 hex digits of a hash of the whole host
// name. An unknown (empty) host is "~", which no host name gives.
std::string host_in_file_name(std::string_view host);

// The temporary file beside `target` for the host `host` (as
// host_in_file_name gives it), the process `pid` and the counter `attempt`.
std::string temporary_name(const std::string& target, std::string_view host, long pid, int attempt);

// The process number of `file_name`, a name in the folder of `target`,
// when it is exactly the temporary name that temporary_name gives for
// `target`, `host`, some process number and some counter; nothing
// otherwise.
std::optional<long> leftover_process(std::string_view file_name, const std::string& target, std::string_view host);

// This host as it stands in the temporary names (host_in_file_name).
const std::string& this_host();

// Removes the temporary files beside `target` that a run of this host left
// behind whose process no longer runs (or whose number is this run's and
// which this run did not make): plain files only, never a link.
// Gives how many were removed.
int remove_leftovers(const std::string& target);
