// SPDX-License-Identifier: Apache-2.0
// Installs the build into a temporary prefix and runs the installed program
// on an installed example.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
    ASSERT_TRUE(fs::exists(prefix.path / "share" / "man" / "man1" / "agreon.1"));
    ASSERT_TRUE(fs::exists(examples / "README.md"));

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
