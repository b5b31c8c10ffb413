// SPDX-License-Identifier: Apache-2.0
// Installs the build into a temporary prefix, checks the installed documents
// and runs the installed program on an installed example.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(Install, InstalledProgramRunsAnInstalledExample) {
    temp_dir prefix;
    const std::string command = "cmake --install " + std::string(AGREON_BUILD_DIR) + " --prefix " +
                                prefix.path.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path program = prefix.path / "bin" / "agreon";
    const fs::path examples = prefix.path / "share" / "doc" / "agreon" / "examples";
    ASSERT_TRUE(fs::exists(program));
    ASSERT_TRUE(fs::exists(examples / "README.md"));
    EXPECT_TRUE(fs::exists(prefix.path / "share" / "doc" / "agreon" / "copyright"));

    // The man page and the changelog, gzip-compressed without a name or a
    // time stamp (gzip -n), unpack to their sources.
    const fs::path sources = AGREON_SOURCE_DIR;
    const std::pair<fs::path, fs::path> compressed[] = {
        {prefix.path / "share" / "man" / "man1" / "agreon.1.gz", sources / "docs" / "agreon.1"},
        {prefix.path / "share" / "doc" / "agreon" / "changelog.gz", sources / "packaging" / "changelog"},
    };
    for (const auto& [installed, source] : compressed) {
        const std::string bytes = read_file(installed);
        ASSERT_GE(bytes.size(), 10u) << installed;
        EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08")) << installed << " is not gzip";
        EXPECT_EQ(bytes[3] & 0x08, 0) << installed << " keeps a file name";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << installed << " keeps a time stamp";
        const fs::path unpacked = prefix.path / "unpacked";
        const std::string gunzip = "gzip -dc " + installed.string() + " > " + unpacked.string();
        ASSERT_EQ(std::system(gunzip.c_str()), 0) << gunzip;
        EXPECT_EQ(read_file(unpacked), read_file(source)) << installed;
    }

    temp_dir work;
    fs::copy_file(examples / "agreon.in", work.path / "agreon.in");
    run_setting installed;
    installed.program = program.string();
    const program_result result = run_agreon(work.path, {}, installed);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const fs::path expected = fs::path(AGREON_SOURCE_DIR) / "tests" / "e2e" / "examples" / "agreon.out.expected";
    EXPECT_EQ(read_file(work.path / "agreon.out"), with_crlf(read_file(expected)));
}

}  // namespace
