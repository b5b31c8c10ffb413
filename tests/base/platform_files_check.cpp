// SPDX-License-Identifier: Apache-2.0
// Checks of the platform file calls, as a plain program so that a cross
// build can run it too (under wine or qemu): it prints each failed check and
// exits with status 1 when any failed.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform_files.h"
#include "base/process_ids.h"
#include "base/report_name.h"

namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Writes `content` to `path` through the platform calls; false on a failure.
bool put(const fs::path& path, std::string_view content) {
    const int fd = create_for_writing(path.string().c_str());
    if (fd < 0) return false;
    const bool whole = write_bytes(fd, content.data(), content.size()) == static_cast<std::ptrdiff_t>(content.size());
    return close_file(fd) && whole;
}

// The whole file through the platform calls; "<unreadable>" when it cannot be opened.
std::string get(const fs::path& path) {
    const int fd = open_for_reading(path.string().c_str());
    if (fd < 0) return "<unreadable>";
    std::string content;
    char buffer[7];  // small, so that a file takes several reads
    for (std::ptrdiff_t n; (n = read_bytes(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
    close_file(fd);
    return content;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("agreon-platform-" + std::to_string(std::random_device{}()));
    fs::create_directory(dir);
    const fs::path a = dir / "a.txt";
    const fs::path b = dir / "b.txt";

    // Bytes go out and come back as they are: no CR added before LF, none
    // dropped, no end of file at a Ctrl-Z.
    const std::string bytes = std::string("line\r\nbare\nend\x1a after\r\r\n") + '\0' + "z";
    check(put(a, bytes), "a file is written whole");
    check(get(a) == bytes, "CR LF, LF, Ctrl-Z and NUL read back byte for byte");
    check(fs::file_size(a) == bytes.size(), "the file holds exactly the bytes written");

    // Creating an existing file empties it.
    check(put(a, "new"), "an existing file is created again");
    check(get(a) == "new", "an existing file is emptied first");

    // The same-file check: the same file by another name, not another file.
    check(put(b, "other"), "a second file is written");
    const int fd = open_for_reading(a.string().c_str());
    check(fd >= 0, "a file opens for reading");
    check(names_open_file(fd, a.string().c_str()), "the open file's own name names it");
    check(open_file_size(fd) == 3, "the open file's size is known");
    check(names_open_file(fd, (dir / "." / "a.txt").string().c_str()), "another path to the same file names it");
    check(!names_open_file(fd, b.string().c_str()), "another file does not name it");
    check(!names_open_file(fd, (dir / "absent.txt").string().c_str()), "an absent file does not name it");
    check(!names_open_file(fd, dir.string().c_str()), "its directory does not name it");
    close_file(fd);

    // Nothing to read in a directory or an absent file.
    check(open_for_reading(dir.string().c_str()) < 0, "a directory is not opened for reading");
    check(open_for_reading((dir / "absent.txt").string().c_str()) < 0, "an absent file is not opened");

    // A rename replaces an existing file in one step.
    check(rename_replacing(a.string().c_str(), b.string().c_str()), "a rename over an existing file succeeds");
    check(!fs::exists(a) && get(b) == "new", "the renamed file replaces the other");
    check(!rename_replacing((dir / "absent.txt").string().c_str(), b.string().c_str()),
          "renaming an absent file fails");
    check(get(b) == "new", "a failed rename leaves the target as it was");

    // A new file only where no file has the name.
    const fs::path c = dir / "c.txt";
    const int fresh = create_new_file(c.string().c_str());
    check(fresh >= 0, "a new name is created");
    if (fresh >= 0) close_file(fresh);
    errno = 0;
    const int again = create_new_file(b.string().c_str());
    check(again < 0 && errno == EEXIST, "an existing name is refused with EEXIST");
    if (again >= 0) close_file(again);
    check(get(b) == "new", "a refused creation leaves the file as it was");

    // The status of a name: plain file or not, and which file.
    name_status of_b;
    name_status of_b_again;
    name_status of_c;
    name_status of_dir;
    check(status_of_name(b.string().c_str(), false, of_b) && of_b.regular_file, "a file is a plain file");
    check(status_of_name((dir / "." / "b.txt").string().c_str(), true, of_b_again) && same_file(of_b, of_b_again),
          "two paths to one file give one file");
    check(status_of_name(c.string().c_str(), true, of_c) && !same_file(of_b, of_c), "two files are not one");
    check(status_of_name(dir.string().c_str(), false, of_dir) && !of_dir.regular_file,
          "a directory is not a plain file");
    check(!status_of_name((dir / "absent.txt").string().c_str(), false, of_dir), "an absent name has no status");

    check(remove_file(c.string().c_str()) && !fs::exists(c), "a file is removed");
    check(!remove_file(c.string().c_str()), "removing an absent file fails");
    check(process_number() > 0, "the process has a number");
    check(process_running(process_number()), "this process runs");
    check(!host_name().empty(), "the host has a name");
    std::vector<std::string> names;
    check(put(c, "third") && names_in_folder(dir.string() + "/", "", names) && names.size() == 2 &&
              names[0] != names[1] && (names[0] == "b.txt" || names[0] == "c.txt") &&
              (names[1] == "b.txt" || names[1] == "c.txt"),
          "a folder's names are listed");
    check(names_in_folder(dir.string(), "c.", names) && names == std::vector<std::string>{"c.txt"},
          "a folder's names that hold a part are listed");
    check(remove_file(c.string().c_str()), "a file is removed again");
    check(!names_in_folder((dir / "absent").string(), "", names), "an absent folder is not listed");
#ifdef _WIN32
    // Windows gives processes numbers that are multiples of 4.
    check(!process_running(4001), "a process number no process has does not run");
#endif

    // The rename that never replaces: it takes a free name, and leaves a
    // name that a file holds as it is, with EEXIST.
    check(put(a, "first") && put(b, "second"), "two files to rename are written");
    const fs::path d = dir / "d.txt";
    check(rename_without_replacing(a.string().c_str(), d.string().c_str()) == 0 && get(d) == "first" &&
              !fs::exists(a),
          "a rename without replacing takes a free name");
    check(rename_without_replacing(b.string().c_str(), d.string().c_str()) == EEXIST && get(d) == "first" &&
              get(b) == "second",
          "a rename without replacing leaves a taken name as it is");
    check(rename_replacing(b.string().c_str(), d.string().c_str()) && get(d) == "second", "a rename replaces");
    check(open_plain_file(d.string().c_str()) >= 0, "a plain file opens as one");
    check(open_plain_file(dir.string().c_str()) < 0, "a directory is no plain file");

    // The import's names follow the system's separators: on Windows a
    // backslash and a drive prefix end a directory, UNC paths included.
#ifdef _WIN32
    check(derive_name_beside("C:\\a.b\\x.csv", ".in") == "C:\\a.b\\x.in", "a drive path keeps its directory");
    check(derive_name_beside("\\\\host\\share.v1\\x.csv", ".out") == "\\\\host\\share.v1\\x.out",
          "a UNC path keeps its directory");
    check(file_name_of(".\\Ratings.csv") == "Ratings.csv", "a backslash ends a directory");
    check(file_name_of("C:x.csv") == "x.csv", "a drive prefix ends a directory");
#else
    check(file_name_of("C:\\a.b\\x.csv") == "C:\\a.b\\x.csv", "a backslash is part of a file name");
#endif

    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (failures == 0) std::printf("platform file checks passed\n");
    return failures == 0 ? 0 : 1;
}
