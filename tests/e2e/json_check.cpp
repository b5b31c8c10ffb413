// SPDX-License-Identifier: Apache-2.0
#include "e2e/json_check.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::string compare_values(const json& a, const json& e, const std::string& where) {
    if (e.is_number()) {
        if (!a.is_number()) return where + ": not a number: " + a.dump();
        const double x = a.get<double>();
        const double y = e.get<double>();
        if (!(std::fabs(x - y) <= 1e-5 * std::fabs(y) + 1e-8)) return where + ": " + a.dump() + " is not " + e.dump();
        return "";
    }
    if (e.is_object()) {
        if (!a.is_object()) return where + ": not an object";
        for (const auto& [key, value] : e.items()) {
            if (!a.contains(key)) return where + ": no key " + key;
            std::string d = compare_values(a[key], value, where + "." + key);
            if (!d.empty()) return d;
        }
        for (const auto& [key, value] : a.items()) {
            if (!e.contains(key)) return where + ": unexpected key " + key;
        }
        return "";
    }
    if (e.is_array()) {
        if (!a.is_array() || a.size() != e.size()) return where + ": not an array of " + std::to_string(e.size());
        for (std::size_t i = 0; i < e.size(); ++i) {
            std::string d = compare_values(a[i], e[i], where + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return "";
    }
    if (a != e) return where + ": " + a.dump() + " is not " + e.dump();
    return "";
}

std::string format(const char* spec, double value) {
    char text[64];
    std::snprintf(text, sizeof text, spec, value);
    return text;
}

// A classic value: the float that the JSON's shortest decimal names.
double stored(const json& v) { return static_cast<float>(v.get<double>()); }

// The p-value as the report prints it, with "<" on the floor.
std::string p_text(const json& object) {
    return (object["p_floor"].get<bool>() ? "<" : "") + format("%.3G", stored(object["p"]));
}

std::string fixed3(const json& v, bool classic) {
    if (v.is_null()) return "-";
    return format("%.3f", classic ? stored(v) : v.get<double>());
}

// A new value as the report may show it: the JSON holds it to 10
// significant digits, so near a tie of the third decimal (0.5125) the
// report's rounding of the full double may go either way.
bool shows_value(const std::string& shown, const json& v) {
    if (v.is_null()) return shown == "-";
    const double x = v.get<double>();
    return shown == format("%.3f", x) || shown == format("%.3f", x + 1e-9 * std::fabs(x)) ||
           shown == format("%.3f", x - 1e-9 * std::fabs(x));
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The text after "= " on the line that begins with `label`.
std::string value_after(const std::string& report, const std::string& label) {
    const auto at = report.find("\n" + label);
    if (at == std::string::npos) return "(no line " + label + ")";
    const auto end = report.find('\r', at + 1);
    const std::string line = report.substr(at + 1, end - at - 1);
    return line.substr(line.rfind("= ") + 2);
}

// The line of the report that begins with `label`, split into words after it.
std::vector<std::string> line_after(const std::string& report, const std::string& label, std::size_t from) {
    const auto at = report.find("\n" + label, from);
    if (at == std::string::npos) return {};
    const auto end = report.find('\r', at + 1);
    return words_of(report.substr(at + 1 + label.size(), end - at - 1 - label.size()));
}

}  // namespace

std::string compare_json(const std::string& actual, const std::string& expected) {
    if (actual.empty() || actual.back() != '\n' || actual.find('\n') != actual.size() - 1) {
        return "not one line ending in LF";
    }
    if (!json::accept(actual)) return "not valid JSON: " + actual;
    return compare_values(json::parse(actual), json::parse(expected), "$");
}

std::string compare_json_with_report(const std::string& text, const std::string& report) {
    if (!json::accept(text)) return "not valid JSON";
    const json doc = json::parse(text);
    if (doc["status"] != "ok") return "";
    std::string d;
    auto expect = [&d](const std::string& got, const std::string& want, const std::string& what) {
        if (d.empty() && got != want) d = what + ": the report shows " + got + ", the JSON " + want;
    };
    const json& o = doc["overall"];
    expect(value_after(report, "Overall proportion of observed agreement:"), format("%.3f", o["po"].get<double>()), "Po");
    expect(value_after(report, "Overall proportion of chance-expected:"), fixed3(o["pe"], true), "Pe");
    expect(value_after(report, "Overall value of kappa:"), fixed3(o["kappa"], true), "k");
    expect(value_after(report, "Kappa Standard Error (H0: K=0):"), fixed3(o["se0"], true), "s.e.0(k)");
    expect(value_after(report, "Critical ratio:"), fixed3(o["z"], true), "z");
    expect(value_after(report, "p-value:"), p_text(o), "p");
    const json& categories = doc["category"];
    const bool table = categories.size() > 2;
    const auto results = report.find("*** Results ***");
    for (std::size_t j = 0; table && j < categories.size(); ++j) {
        const json& c = categories[j];
        const std::string label = "  # " + std::to_string(j + 1);
        const std::vector<std::string> w = line_after(report, label, results);
        if (w.size() != 4) return "no category line " + label;
        expect(w[0], fixed3(c["kappa"], true), label + " kappa");
        expect(w[1], fixed3(c["se0"], true), label + " s.e.0");
        expect(w[2], fixed3(c["z"], true), label + " z");
        expect(w[3], p_text(c), label + " p");
    }
    const auto section = report.find("*** Confidence intervals ***");
    if (section == std::string::npos) return d;
    auto expect_new = [&d](const std::string& shown, const json& v, const std::string& what) {
        if (d.empty() && !shows_value(shown, v)) d = what + ": the report shows " + shown + ", the JSON " + v.dump();
    };
    auto expect_line = [&](const std::string& label, const json& e, bool classic) {
        const std::vector<std::string> w = line_after(report, label, section);
        if (w.size() != 4) {
            if (d.empty()) d = "no interval line " + label;
            return;
        }
        if (classic) {
            expect(w[0], fixed3(e["kappa"], true), label + " value");
        } else {
            expect_new(w[0], e["value"], label + " value");
        }
        expect_new(w[1], e["se"], label + " s.e.");
        expect_new(w[2], e["ci"].is_null() ? json() : e["ci"][0], label + " lower");
        expect_new(w[3], e["ci"].is_null() ? json() : e["ci"][1], label + " upper");
    };
    for (std::size_t j = 0; table && j < categories.size(); ++j) {
        expect_line("Kappa, category # " + std::to_string(j + 1), categories[j], true);
    }
    expect_line("Kappa, overall", o, true);
    expect_line("Gwet's AC1", doc["coefficients"]["gwet_ac1"], false);
    expect_line("Brennan-Prediger", doc["coefficients"]["brennan_prediger"], false);
    expect_line("Krippendorff's alpha", doc["coefficients"]["krippendorff_alpha"], false);
    if (d.empty() && report.find("% interval", section) == std::string::npos) d = "no level in the section";
    return d;
}

std::string check_run_json(const std::string& text, int status, const std::string& err, const std::string& report) {
    if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return "not one line ending in LF";
    if (!json::accept(text)) return "not valid JSON";
    const json doc = json::parse(text);
    if (status == 0) {
        if (doc["status"] != "ok") return "status " + doc["status"].dump() + " after a completed run";
        return compare_json_with_report(text, report);
    }
    if (doc["status"] != "error") return "status " + doc["status"].dump() + " after a failed run";
    const std::string start = "*** Error ***\r\n-> ";
    const auto end = err.find("\r\n", start.size());
    if (!err.starts_with(start) || end == std::string::npos) return "no error block";
    const std::string message = err.substr(start.size(), end - start.size());
    if (!doc.contains("message") || doc["message"] != message) return "message " + doc.value("message", json()).dump() + " is not " + message;
    return "";
}
