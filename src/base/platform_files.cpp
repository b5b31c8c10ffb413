// SPDX-License-Identifier: Apache-2.0
#include "base/platform_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

// One call moves at most this many bytes (the Windows calls take an int count).
constexpr std::size_t max_chunk = INT_MAX / 2 + 1;

std::size_t chunk(std::size_t n) { return n < max_chunk ? n : max_chunk; }

}  // namespace

#ifdef _WIN32

// The arguments reach main as typed: no wildcard is expanded, as on a shell
// that was asked not to.
extern "C" {
int _dowildcard = 0;
}

namespace {

// The volume and the file index of an open handle: together they name a file
// whatever path reaches it.
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

int open_for_reading(const char* path) {
    int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return -1;
    struct _stat64 status {};
    if (::_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR) {
        ::_close(fd);
        return -1;
    }
    return fd;
}

int create_for_writing(const char* path) {
    return ::_open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

std::ptrdiff_t read_bytes(int fd, char* buffer, std::size_t n) {
    for (;;) {
        int got = ::_read(fd, buffer, static_cast<unsigned>(chunk(n)));
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::ptrdiff_t write_bytes(int fd, const char* buffer, std::size_t n) {
    for (;;) {
        int put = ::_write(fd, buffer, static_cast<unsigned>(chunk(n)));
        if (put >= 0 || errno != EINTR) return put;
    }
}

int create_new_file(const char* path) {
    return ::_open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

void keep_permissions(int, const char*) {}

bool remove_file(const char* path) { return ::_unlink(path) == 0; }

long process_number() { return static_cast<long>(GetCurrentProcessId()); }

std::string host_name() {
    DWORD size = 0;
    GetComputerNameExA(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0) return "";
    std::string name(size, '\0');
    if (GetComputerNameExA(ComputerNameDnsHostname, name.data(), &size) == 0) return "";
    name.resize(size);
    return name;
}

bool process_running(long pid) {
    if (pid <= 0 || static_cast<unsigned long long>(pid) > MAXDWORD) return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // refused: it runs
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return !ended;
}

bool names_in_folder(const std::string& folder, std::string_view part, std::vector<std::string>& names) {
    names.clear();
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string_view name = found.cFileName;
        if (name != "." && name != ".." && name.find(part) != std::string_view::npos) names.emplace_back(name);
    } while (FindNextFileA(search, &found) != 0);
    FindClose(search);
    return true;
}

std::int64_t open_file_size(int fd) {
    struct _stat64 status {};
    return ::_fstat64(fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

bool close_file(int fd) { return ::_close(fd) == 0; }

bool status_of_name(const char* path, bool follow_link, name_status& status) {
    // No access asked for: only what the system keeps about the file is read.
    // Backup semantics let a directory open too; a reparse point (a link) is
    // opened itself unless it is to be followed.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file_identity(handle, info);
    const bool on_disk = known && GetFileType(handle) == FILE_TYPE_DISK;
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!known) return false;
    status.regular_file =
        on_disk && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.link = !follow_link && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    status.device = info.dwVolumeSerialNumber;
    status.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool names_open_file(int fd, const char* path) {
    // _fstat and _stat give no file number on Windows: compare what the
    // system itself keeps for each open file.
    BY_HANDLE_FILE_INFORMATION open_file{};
    if (!file_identity(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), open_file)) return false;
    // No access asked for: only the file's identity is read. Backup semantics
    // let a directory open too.
    HANDLE named = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION named_file{};
    const bool known = file_identity(named, named_file);
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    return known && open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
           open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
           open_file.nFileIndexLow == named_file.nFileIndexLow;
}

bool rename_replacing(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int rename_without_replacing(const char* from, const char* to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
    if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
}

int open_plain_file(const char* path) {
    name_status status;
    if (!status_of_name(path, false, status) || !status.regular_file) return -1;
    int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return -1;
    struct _stat64 opened {};
    if (::_fstat64(fd, &opened) != 0 || (opened.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        return -1;
    }
    return fd;
}

void prepare_console() {
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
}

#else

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

#endif
