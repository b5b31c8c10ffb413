// SPDX-License-Identifier: Apache-2.0
// The file calls of platform_files.h on Windows: the C runtime's descriptors,
// always in binary mode, and the Win32 calls where it has none.
#include "base/platform_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string_view>

namespace {

// One call moves at most this many bytes (the calls take an int count).
constexpr std::size_t max_chunk = INT_MAX / 2 + 1;

std::size_t chunk(std::size_t n) { return n < max_chunk ? n : max_chunk; }

}  // namespace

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
