// SPDX-License-Identifier: Apache-2.0
// Every estimate of the list is documented where the list cannot write it:
// its JSON key in the schema of the JSON file, its line in the man page.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stats/estimate_list.h"

namespace {

const std::filesystem::path docs = std::filesystem::path(AGREON_SOURCE_DIR) / "docs";

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The schema requires the keys of "coefficients" that the list gives, in its
// order, and no other.
TEST(EstimateListDocs, SchemaRequiresEveryCoefficientKey) {
    const nlohmann::json schema = nlohmann::json::parse(read_text(docs / "results.schema.json"));
    const nlohmann::json* coefficients = nullptr;
    for (const auto& [name, definition] : schema["$defs"].items()) {
        if (definition.contains("properties") && definition["properties"].contains("coefficients")) {
            coefficients = &definition["properties"]["coefficients"];
        }
    }
    ASSERT_NE(coefficients, nullptr);
    std::vector<std::string> listed;
    for (const estimate_entry& entry : estimate_list) {
        if (!entry.json_key.empty()) listed.emplace_back(entry.json_key);
    }
    EXPECT_EQ((*coefficients)["required"].get<std::vector<std::string>>(), listed);
}

// The man page describes each coefficient's line under its name.
TEST(EstimateListDocs, ManPageDescribesEveryLine) {
    const std::string page = read_text(docs / "agreon.1");
    for (const estimate_entry& entry : estimate_list) {
        if (entry.id == bootstrap_estimate::overall) continue;  // the kappa, described with the results section
        std::string name;
        for (const char c : entry.line_name) name += c == '-' ? std::string("\\-") : std::string(1, c);
        const bool quoted = name.find(' ') != std::string::npos;
        const std::string item = ".B " + (quoted ? "\"" + name + "\"" : name) + "\n";
        EXPECT_NE(page.find("\n.TP\n" + item), std::string::npos) << item;
    }
}

}  // namespace
