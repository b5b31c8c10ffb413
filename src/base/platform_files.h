// SPDX-License-Identifier: Apache-2.0
// Files and the console through the operating system's own calls: POSIX
// descriptors, or on Windows the C runtime's descriptors, always in binary
// mode so that every byte (a CR LF above all) is read and written as it is.
// Each system has its own source file (platform_files_posix.cpp,
// platform_files_windows.cpp); a new platform is one more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Opens `path` for reading; -1 when it cannot be opened or is a directory.
int open_for_reading(const char* path);

// Creates `path` for writing, or empties it when it exists; -1 on failure.
int create_for_writing(const char* path);

// Reads at most `n` bytes into `buffer`: the count read, 0 at the end of the
// file, -1 on an error. An interrupted call is retried.
std::ptrdiff_t read_bytes(int fd, char* buffer, std::size_t n);

// Writes at most `n` bytes from `buffer`: the count written (it may be less
// than `n`), -1 on an error. An interrupted call is retried.
std::ptrdiff_t write_bytes(int fd, const char* buffer, std::size_t n);

// Creates `path` for writing only when no file has that name; -1 on failure,
// with errno EEXIST when the name is taken.
int create_new_file(const char* path);

// Gives the file open as `fd` the permission bits (read, write, execute
// for the owner, the group and others) of the plain file `earlier` (not
// followed through a link), and its owner and group as far as the user may
// set them; where the group cannot be kept, the group has no access. No
// file at `earlier`: nothing is changed (a new file has the mode the umask
// gives). On Windows nothing is done: a file takes its access from its
// folder there.
void keep_permissions(int fd, const char* earlier);

// Removes the file `path`; false when it could not be removed.
bool remove_file(const char* path);

// The names in the folder `folder` that hold `part` (without "." and
// ".."); false when it cannot be read.
bool names_in_folder(const std::string& folder, std::string_view part, std::vector<std::string>& names);

// The size in bytes of the file open as `fd`; -1 when it is not known.
std::int64_t open_file_size(int fd);

// Closes `fd`; false when the system reports an error.
bool close_file(int fd);

// True when `path` exists and is the very file that `fd` has open (the same
// device and file, whatever name or link reaches it).
bool names_open_file(int fd, const char* path);

// What a name reaches: whether it is a plain file, and the device and file
// numbers that tell one file from another.
struct name_status {
    bool regular_file = false;
    bool directory = false;
    bool link = false;  // a symbolic link (looked at without following it)
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

// The status of the file `path` names; false when there is none. With
// `follow_link` false a symbolic link is itself the file looked at (then
// never a plain file).
bool status_of_name(const char* path, bool follow_link, name_status& status);

// True when two statuses are of one file.
inline bool same_file(const name_status& a, const name_status& b) {
    return a.device == b.device && a.file == b.file;
}

// Renames the file `from` to `to`, replacing a file `to` in one step.
bool rename_replacing(const char* from, const char* to);

// Renames the file `from` to `to` only while no file has the name `to`, in
// one step where the system can: 0 when renamed, EEXIST when a file (or a
// link) has the name, another errno value when the rename failed.
int rename_without_replacing(const char* from, const char* to);

// Opens `path` for reading when it is a plain file, without following a
// symbolic link at the name and without waiting on a pipe; -1 otherwise.
int open_plain_file(const char* path);

// The longest file name (without its directories) that a temporary file
// beside an output may have: the common limit of today's file systems.
inline constexpr std::size_t longest_file_name = 255;

// Sets the console up for a run: standard output and error write bytes as
// they are, and a console that has gone away makes a write fail instead of
// ending the process.
void prepare_console();
