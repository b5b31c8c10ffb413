// SPDX-License-Identifier: Apache-2.0
// The man page formats without a warning and names every message.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "run/messages.h"

namespace {

const std::filesystem::path man_page = std::filesystem::path(AGREON_SOURCE_DIR) / "docs" / "agreon.1";

TEST(ManPage, FormatsWithoutWarnings) {
    const std::string command = "groff -man -ww -z " + man_page.string() + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_EQ(output, "");
}

TEST(ManPage, DiagnosticsNameEveryMessage) {
    std::ifstream in(man_page);
    ASSERT_TRUE(in) << man_page;
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto diagnostics = page.find(".SH DIAGNOSTICS");
    ASSERT_NE(diagnostics, std::string::npos);
    const auto next_section = page.find(".SH ", diagnostics + 1);
    const std::string section = page.substr(diagnostics, next_section - diagnostics);
    for (std::string_view message : messages::all) {
        EXPECT_NE(section.find(message), std::string::npos) << "DIAGNOSTICS lacks: " << message;
    }
}

}  // namespace
