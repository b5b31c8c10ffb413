// SPDX-License-Identifier: Apache-2.0
// The file calls of platform_files.h on POSIX systems.
#include "base/platform_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// One call moves at most this many bytes (as on Windows, whose calls take an int count).
constexpr std::size_t max_chunk = INT_MAX / 2 + 1;

std::size_t chunk(std::size_t n) { return n < max_chunk ? n : max_chunk; }

}  // namespace

int open_for_reading(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // A directory opens, but holds no text to read.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int create_for_writing(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

std::ptrdiff_t read_bytes(int fd, char* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, chunk(n));
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::ptrdiff_t write_bytes(int fd, const char* buffer, std::size_t n) {
    for (;;) {
        ssize_t put = ::write(fd, buffer, chunk(n));
        if (put >= 0 || errno != EINTR) return put;
    }
}

int create_new_file(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

void keep_permissions(int fd, const char* earlier) {
    struct stat before {};
    if (::lstat(earlier, &before) != 0 || !S_ISREG(before.st_mode)) return;
    // The owner only where the user may give it (root); else the group
    // alone, which a user may set to a group of theirs.
    const bool group_kept = ::fchown(fd, before.st_uid, before.st_gid) == 0 ||
                            ::fchown(fd, static_cast<uid_t>(-1), before.st_gid) == 0;
    mode_t mode = before.st_mode & 0777;
    if (!group_kept) mode &= ~static_cast<mode_t>(0070);
    ::fchmod(fd, mode);
}

bool remove_file(const char* path) { return ::unlink(path) == 0; }

bool names_in_folder(const std::string& folder, std::string_view part, std::vector<std::string>& names) {
    names.clear();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return false;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && name.find(part) != std::string_view::npos) names.emplace_back(name);
    }
    return true;
}

std::int64_t open_file_size(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

bool close_file(int fd) { return ::close(fd) == 0; }

bool status_of_name(const char* path, bool follow_link, name_status& status) {
    struct stat st {};
    if ((follow_link ? ::stat(path, &st) : ::lstat(path, &st)) != 0) return false;
    status.regular_file = S_ISREG(st.st_mode);
    status.directory = S_ISDIR(st.st_mode);
    status.link = S_ISLNK(st.st_mode);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.file = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool names_open_file(int fd, const char* path) {
    struct stat open_file {};
    struct stat named_file {};
    return ::fstat(fd, &open_file) == 0 && ::stat(path, &named_file) == 0 && open_file.st_dev == named_file.st_dev &&
           open_file.st_ino == named_file.st_ino;
}

bool rename_replacing(const char* from, const char* to) { return std::rename(from, to) == 0; }

int rename_without_replacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A second name made by link fails when `to` exists; the first is then
    // removed.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // A file system without hard links: the name is checked, then taken.
    struct stat st {};
    if (::lstat(to, &st) == 0) return EEXIST;
    return std::rename(from, to) == 0 ? 0 : errno;
}

int open_plain_file(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void prepare_console() {
    // A console that has gone away must not end the run: its writes fail
    // unnoticed, and a report name that is a pipe gets a failed write.
    std::signal(SIGPIPE, SIG_IGN);
}
