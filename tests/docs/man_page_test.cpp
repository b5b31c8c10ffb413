// SPDX-License-Identifier: Apache-2.0
// The man page formats without a warning and names every message.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "base/messages.h"
#include "support/message_forms.h"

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

std::string read_page() {
    std::ifstream in(man_page);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The section that begins with the line `heading`, up to the next one.
std::string section_of(const std::string& page, const std::string& heading) {
    const auto start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) return "";
    const auto next = page.find("\n.SH ", start + 1);
    return page.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

// The options that --help lists and the items of the man page's OPTIONS
// section (each a .TP paragraph whose tag is .B or .BI and an option) are
// the same set.
TEST(ManPage, OptionsAreThoseOfTheUsageText) {
    const std::string options = section_of(read_page(), ".SH OPTIONS");
    ASSERT_NE(options, "");
    std::set<std::string> in_page;
    for (std::size_t at = options.find(".TP\n"); at != std::string::npos; at = options.find(".TP\n", at + 1)) {
        std::string tag = options.substr(at + 4, options.find('\n', at + 4) - at - 4);
        for (const std::string macro : {".BI ", ".B "}) {
            if (tag.starts_with(macro + "\\-\\-")) {
                tag = tag.substr(macro.size());
                tag = tag.substr(0, tag.find(' '));
                std::string name;
                for (std::size_t i = 0; i < tag.size(); ++i) {
                    if (tag[i] != '\\') name += tag[i];
                }
                in_page.insert(name);
            }
        }
    }
    std::set<std::string> in_help;
    for (const option_info& option : option_list()) in_help.insert(std::string(option.name));
    EXPECT_EQ(in_page, in_help);
    // And the usage text shows each on a line of its own.
    const std::string usage = usage_text();
    for (const std::string& name : in_help) {
        EXPECT_NE(usage.find("\n  " + name + " "), std::string::npos) << name;
    }
}

TEST(ManPage, DiagnosticsNameEveryMessage) {
    const std::string page = read_page();
    ASSERT_FALSE(page.empty()) << man_page;
    const auto diagnostics = page.find(".SH DIAGNOSTICS");
    ASSERT_NE(diagnostics, std::string::npos);
    const auto next_section = page.find(".SH ", diagnostics + 1);
    const std::string section = page.substr(diagnostics, next_section - diagnostics);
    for (std::string_view message : messages::all) {
        EXPECT_NE(section.find(message), std::string::npos) << "DIAGNOSTICS lacks: " << message;
    }
}

// The text of a man page section as it reads: escapes of dashes and quotes
// undone, font changes dropped.
std::string as_read(std::string text) {
    const std::pair<std::string, std::string> escapes[] = {
        {"\\-", "-"}, {"\\(aq", "'"}, {"\\fI", ""}, {"\\fB", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\&", ""}};
    for (const auto& [from, to] : escapes) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// Each message of an import, of the outputs' names and of a stopped run is
// on a line of DIAGNOSTICS, with a placeholder
// (such as RATINGS or N) where the run fills a part in.
TEST(ManPage, DiagnosticsNameEveryImportMessage) {
    const std::string section = as_read(section_of(read_page(), ".SH DIAGNOSTICS"));
    ASSERT_NE(section, "");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < section.size();) {
        const std::size_t end = std::min(section.find('\n', at), section.size());
        lines.push_back(section.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string_view> forms(messages::import_forms.begin(), messages::import_forms.end());
    forms.insert(forms.end(), messages::output_forms.begin(), messages::output_forms.end());
    forms.insert(forms.end(), messages::output_notes.begin(), messages::output_notes.end());
    forms.push_back("Interrupted: no output was changed...");
    for (std::string_view form : forms) {
        const std::string anywhere = "*" + std::string(form) + "*";
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&](const std::string& line) { return messages::has_form(line, anywhere); });
        EXPECT_TRUE(found) << "DIAGNOSTICS lacks: " << form;
    }
}

}  // namespace
