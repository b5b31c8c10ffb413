// SPDX-License-Identifier: Apache-2.0
#include "e2e/json_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The expected value `e` drives the comparison: its type picks the branch, and the recursion adds
// to `where`, so the first difference comes back with its full path, such as "$.category[0].se".
// An empty result means a match. `partial` is handed down to each level and lifts just the check
// for unexpected keys; arrays must still have the same length.
std::string compare_values(const json& a, const json& e, const std::string& where, bool partial = false) {
    if (e.is_number()) {
        if (!a.is_number()) return where + ": not a number: " + a.dump();
        const double x = a.get<double>();
        const double y = e.get<double>();
        // The tolerance is relative plus a small absolute part: for an expected 0.5 it is 5.01e-6,
        // so 0.500004 passes and 0.50001 does not, and for an expected 0 it is 1e-8. The test is
        // negated so that a NaN counts as a difference.
        if (!(std::fabs(x - y) <= 1e-5 * std::fabs(y) + 1e-8)) return where + ": " + a.dump() + " is not " + e.dump();
        return "";
    }
    if (e.is_object()) {
        if (!a.is_object()) return where + ": not an object";
        for (const auto& [key, value] : e.items()) {
            if (!a.contains(key)) return where + ": no key " + key;
            std::string d = compare_values(a[key], value, where + "." + key, partial);
            if (!d.empty()) return d;
        }
        // The loop above walks the expected keys, so a key that stands just in the actual object
        // shows up here alone.
        for (const auto& [key, value] : a.items()) {
            if (!partial && !e.contains(key)) return where + ": unexpected key " + key;
        }
        return "";
    }
    if (e.is_array()) {
        // The sizes are compared before the elements, which keeps a[i] in range in the loop below.
        if (!a.is_array() || a.size() != e.size()) return where + ": not an array of " + std::to_string(e.size());
        for (std::size_t i = 0; i < e.size(); ++i) {
            std::string d = compare_values(a[i], e[i], where + "[" + std::to_string(i) + "]", partial);
            if (!d.empty()) return d;
        }
        return "";
    }
    // Strings, booleans and null must be equal exactly.
    if (a != e) return where + ": " + a.dump() + " is not " + e.dump();
    return "";
}

std::string format(const char* spec, double value) {
    const int length = std::snprintf(nullptr, 0, spec, value);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, spec, value);
    return text;
}

const char* spec_of(shown_as as) { return as == shown_as::fixed3 ? "%.3f" : "%.3G"; }

}  // namespace

bool shows_ten_digits(const std::string& shown, double value, shown_as as) {
    const char* spec = spec_of(as);
    if (shown == format(spec, value)) return true;
    if (!std::isfinite(value)) return false;
    // The ten digits that the JSON file holds, d.ddddddddd x 10^exponent: a
    // decimal of ten digits comes back from the nearest double, so they are
    // the ten digits of `value`.
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 9).ptr;
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    const std::size_t e = written.find('e');
    std::string digits;
    for (const char c : written.substr(0, e)) {
        if (c >= '0' && c <= '9') digits += c;
    }
    int exponent = 0;
    std::from_chars(written.data() + e + (written[e + 1] == '+' ? 2 : 1), end, exponent);
    // The last digit shown stands for 10^last, the last of the ten for
    // 10^(exponent - 9); `below` of the ten lie below the last shown.
    const int last = as == shown_as::fixed3 ? -3 : exponent - 2;
    const int below = last - (exponent - 9);
    if (below > 0) {
        // Only a tie of the last digit shown, 5 and then zeros, leaves the
        // rounding open; one that starts above the ten digits is 0.
        const std::size_t n = static_cast<std::size_t>(below);
        if (n > digits.size() || digits.substr(digits.size() - n) != "5" + std::string(n - 1, '0')) return false;
        const double quarter = std::pow(10.0, last) / 4;
        return shown == format(spec, value - quarter) || shown == format(spec, value + quarter);
    }
    if (below == 0) return false;
    // The ten digits end above the last digit shown: the report may show
    // the rounding of any number within half a unit of their last.
    char* stop = nullptr;
    const double number = std::strtod(shown.c_str(), &stop);
    if (shown.empty() || *stop != '\0' || format(spec, number) != shown) return false;
    return std::fabs(number - value) <= (std::pow(10.0, exponent - 9) + std::pow(10.0, last)) / 2;
}

namespace {

// How the JSON file holds a number that the report shows.
enum class held {
    float_shortest,   // a classic 32-bit value: the float that its shortest decimal names
    double_shortest,  // a classic value kept in double: its shortest decimal
    ten_digits,       // a direct analysis's or an interval section's value: 10 significant digits
};

// Whether the report's `shown` is the JSON's `v` as the report rounds it.
bool shows(const std::string& shown, const json& v, held h, shown_as as) {
    if (v.is_null()) return shown == "-";
    const double x = v.get<double>();
    switch (h) {
        case held::float_shortest: return shown == format(spec_of(as), static_cast<float>(x));
        case held::double_shortest: return shown == format(spec_of(as), x);
        case held::ten_digits: return shows_ten_digits(shown, x, as);
    }
    return false;
}

// The p-value as the report prints it, with "<" on the floor.
bool shows_p(const std::string& shown, const json& object, held h) {
    const std::string_view floor = object["p_floor"].get<bool>() ? "<" : "";
    return shown.starts_with(floor) && shows(shown.substr(floor.size()), object["p"], h, shown_as::general3);
}

// Runs of blanks count as one separator and leading blanks are dropped, so the width of the
// report's columns does not matter.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The text after "= " on the line that begins with `label`.
std::string value_after(const std::string& report, const std::string& label) {
    // The newline in front ties the label to the start of a line, so the same words inside another
    // line are not taken. The first such line counts.
    const auto at = report.find("\n" + label);
    if (at == std::string::npos) return "(no line " + label + ")";
    // The report's lines end in CR LF, so the value stops before the CR.
    const auto end = report.find('\r', at + 1);
    const std::string line = report.substr(at + 1, end - at - 1);
    // The last "= " of the line is the one that counts, so an equals sign within the label does
    // not cut the value short.
    return line.substr(line.rfind("= ") + 2);
}

// One line of the interval section's table: its name (the first 22
// characters, blanks cut), its numbers and the numbers of its notes.
struct section_line {
    // Holds the name after trimming, so it compares equal to a name built from the JSON without
    // padding.
    std::string name;
    std::vector<std::string> numbers;
    std::set<int> notes;
};

// The first `count` characters of `text`.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, and the loop stops on the first
        // byte of the character after the last one wanted, so a character is not split. With "éab"
        // and a count of 2 it stops at byte 3 and gives "éa".
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return text.substr(0, at);
}

// A category's line name as the interval section shows a label of the
// JSON file (valid UTF-8 there: any other byte is U+FFFD already): "Kappa, "
// and the label with control characters (C0, DEL, C1) as \xHH for each of
// their bytes, cut after 20 characters, without trailing blanks.
std::string shown_name(const std::string& label) {
    static const char hex[] = "0123456789ABCDEF";
    std::string shown = "Kappa, ";
    for (std::size_t i = 0; i < label.size(); ++i) {
        const auto b = static_cast<unsigned char>(label[i]);
        // The C1 controls U+0080 to U+009F are the byte C2 followed by 80 to 9F in UTF-8. C2
        // followed by A0 or more is a printable character or a no-break space and is kept as it
        // is.
        const bool c1 = b == 0xC2 && i + 1 < label.size() && static_cast<unsigned char>(label[i + 1]) <= 0x9F;
        if (b < 0x20 || b == 0x7F || c1) {
            // A C0 control or DEL gives one escape and a C1 control two: a tab becomes \x09, and
            // the pair C2 85 becomes \xC2\x85.
            for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) {
                const auto x = static_cast<unsigned char>(label[i + k]);
                shown += {'\\', 'x', hex[x >> 4], hex[x & 15]};
            }
            // The second byte of a C1 pair is written already, so it is stepped over here.
            i += c1 ? 1 : 0;
        } else {
            shown += label[i];
        }
    }
    // The 20 characters include the 7 of "Kappa, ", which leaves 13 for the label:
    // "abcdefghijklmnop" is shown as "Kappa, abcdefghijklm". The cut comes after the escaping, so
    // it can fall inside an escape.
    shown = first_characters(shown, 20);
    // "Kappa," holds characters other than blanks, so find_last_not_of finds one even for an empty
    // label.
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
}

struct interval_section {
    std::vector<section_line> lines;
    std::map<int, std::string> notes;  // the text of each numbered note, without its full stop
    // Tells a report without the section from one whose section has no lines.
    bool found = false;
};

// Splits at CR LF pairs; a lone LF stays within its line. Text that ends in CR LF gives no empty
// line after it, and a last line without an ending is kept.
std::vector<std::string> report_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// One index walks the section through three stages: up to the table's heading, through its lines
// as far as "Method: ", then through the numbered notes. If a stage does not find its mark, the
// index is past the end and the later stages read nothing.
interval_section read_section(const std::string& report) {
    interval_section s;
    const auto start = report.find("*** Confidence intervals ***");
    if (start == std::string::npos) return s;
    s.found = true;
    const std::vector<std::string> lines = report_lines(report.substr(start));
    std::size_t i = 0;
    while (i < lines.size() && !lines[i].starts_with("Estimate ")) ++i;
    // The first ++i steps over the "Estimate " heading. Blank lines inside the table are skipped
    // and do not end it.
    for (++i; i < lines.size() && !lines[i].starts_with("Method: "); ++i) {
        const std::string& text = lines[i];
        if (text.empty()) continue;
        section_line line;
        // The column is 22 characters wide, not 22 bytes. A label outside ASCII takes more bytes,
        // so the numbers are read from name.size() on and not from a fixed offset.
        const std::string name = first_characters(text, 22);
        // For a name of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the name
        // becomes empty.
        line.name = name.substr(0, name.find_last_not_of(' ') + 1);
        std::vector<std::string> words = words_of(text.substr(name.size()));
        std::size_t refs = 0;
        while (refs < words.size() && !words[refs].starts_with("(")) ++refs;
        // The first reference begins with "(", which `w == refs` steps over; atoi then stops at
        // the comma or the closing parenthesis. "(1, 2)" is split into "(1," and "2)" and gives
        // notes 1 and 2.
        for (std::size_t w = refs; w < words.size(); ++w) line.notes.insert(std::atoi(words[w].c_str() + (w == refs)));
        // The numbers are what stands before the first reference.
        words.resize(refs);
        line.numbers = words;
        s.lines.push_back(line);
    }
    // The ++i steps over the "Method: " line, and the notes must follow it directly: the first
    // line that does not begin with "(" ends them.
    for (++i; i < lines.size() && lines[i].starts_with("("); ++i) {
        // A note such as "(3) some reason." is stored under 3 as "some reason".
        const auto close = lines[i].find(") ");
        std::string text = lines[i].substr(close + 2);
        // One full stop is dropped, because the JSON's reasons, which these texts are compared
        // with, are held without it.
        if (text.ends_with(".")) text.pop_back();
        s.notes[std::atoi(lines[i].c_str() + 1)] = text;
    }
    return s;
}

// The bootstrap block of the interval section (--bootstrap): its heading's
// replicates and seed, its lines (numbers: the percentile and BCa limits
// and the replicates left out) and its notes, numbered on from the table's.
struct bootstrap_block {
    bool found = false;
    // The whole heading line, kept as text: the caller looks for the replicates and the seed in
    // it.
    std::string heading;
    std::vector<section_line> lines;
    std::map<int, std::string> notes;
};

bootstrap_block read_bootstrap_block(const std::string& report) {
    bootstrap_block b;
    // The CR LF in front makes the match begin a line; the + 2 below skips it again, so that the
    // heading becomes lines[0].
    const auto start = report.find("\r\nSubject bootstrap: ");
    if (start == std::string::npos) return b;
    b.found = true;
    const std::vector<std::string> lines = report_lines(report.substr(start + 2));
    b.heading = lines.empty() ? "" : lines[0];
    std::size_t i = 0;
    while (i < lines.size() && !lines[i].starts_with("Estimate ")) ++i;
    // This table ends at its first blank line, whereas read_section passes over blank lines and
    // goes on to "Method: ".
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        section_line line;
        // Name, numbers and references are taken apart the same way as in read_section, so a
        // change of the line layout has to be made in both.
        const std::string name = first_characters(lines[i], 22);
        line.name = name.substr(0, name.find_last_not_of(' ') + 1);
        std::vector<std::string> words = words_of(lines[i].substr(name.size()));
        std::size_t refs = 0;
        while (refs < words.size() && !words[refs].starts_with("(")) ++refs;
        for (std::size_t w = refs; w < words.size(); ++w) line.notes.insert(std::atoi(words[w].c_str() + (w == refs)));
        words.resize(refs);
        line.numbers = words;
        b.lines.push_back(line);
    }
    // The notes: the lines in parentheses after the method's three lines.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The search starts from the heading again and stops at the first "Method: " line, whose
        // own line and the two after it are skipped by the k + 3.
        if (!lines[k].starts_with("Method: ")) continue;
        for (std::size_t n = k + 3; n < lines.size() && lines[n].starts_with("("); ++n) {
            std::string text = lines[n].substr(lines[n].find(") ") + 2);
            if (text.ends_with(".")) text.pop_back();
            b.notes[std::atoi(lines[n].c_str() + 1)] = text;
        }
        break;
    }
    return b;
}

// The text of the note that compare_json_with_report expects beside a kappa whose two printed
// values differ. It is compared whole with what read_section stored, so it must follow the
// report's wording exactly, without the full stop at the end.
constexpr const char* precision_note =
    "the results above are computed in 32-bit arithmetic, as in every earlier version; "
    "this section's figures hold to double precision";

// The reasons of a JSON note, split at "; ".
std::set<std::string> reasons_of(const json& note) {
    // A set, so neither the order of the reasons nor a repeated one matters when it is compared
    // with the notes a line refers to.
    std::set<std::string> reasons;
    if (note.is_null()) return reasons;
    std::string text = note.get<std::string>();
    // Each turn takes the text up to the next "; "; the last piece has no separator after it and
    // ends the loop. "a; b" gives the two reasons "a" and "b".
    for (std::size_t at = 0;;) {
        const auto end = text.find("; ", at);
        reasons.insert(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return reasons;
}

// A small checker of the part of JSON Schema (2020-12) that
// docs/results.schema.json uses; a keyword it does not know is an error.
struct schema_checker {
    // The whole schema, which every "$ref" is looked up in while `s` in check() moves down to
    // parts of it. It is a reference, so the schema must outlive the checker.
    const json& root;

    static bool has_type(const json& v, const std::string& type) {
        if (type == "object") return v.is_object();
        if (type == "array") return v.is_array();
        if (type == "string") return v.is_string();
        if (type == "number") return v.is_number();
        // A number without a fractional part counts as an integer even when it is written as 3.0,
        // as JSON Schema has it.
        if (type == "integer") return v.is_number_integer() || (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>());
        if (type == "boolean") return v.is_boolean();
        if (type == "null") return v.is_null();
        // An unknown type name matches nothing, so a misspelt type in the schema shows up as a
        // failed check.
        return false;
    }

    // Tests `v` against each keyword of the schema `s` and returns the first violation with its
    // path, or an empty string when all hold. Subschemas are checked by recursion.
    std::string check(const json& v, const json& s, const std::string& where) const {
        for (const auto& [key, rule] : s.items()) {
            std::string d;
            if (key == "$schema" || key == "$id" || key == "title" || key == "description" || key == "$defs") {
                continue;
            } else if (key == "$ref") {
                const std::string ref = rule.get<std::string>();
                // "#/$defs/" is 8 characters long, so substr(8) is the bare name of the
                // definition. References in another form are reported as errors.
                if (!ref.starts_with("#/$defs/") || !root["$defs"].contains(ref.substr(8))) return where + ": bad $ref " + ref;
                // Keywords that stand beside the "$ref" are still tested by the loop, as the
                // 2020-12 edition asks.
                d = check(v, root["$defs"][ref.substr(8)], where);
            } else if (key == "oneOf") {
                int matched = 0;
                // An empty result means a match and adds 1. Each option is tried, because two
                // matches break oneOf just as none does.
                for (const json& option : rule) matched += check(v, option, where).empty();
                if (matched != 1) d = where + ": matches " + std::to_string(matched) + " of oneOf";
            } else if (key == "const") {
                if (v != rule) d = where + ": " + v.dump() + " is not " + rule.dump();
            } else if (key == "enum") {
                if (std::find(rule.begin(), rule.end(), v) == rule.end()) d = where + ": " + v.dump() + " is not one of " + rule.dump();
            } else if (key == "type") {
                bool ok = false;
                if (rule.is_string()) ok = has_type(v, rule.get<std::string>());
                // When the type is a single string the loop gets an empty array and leaves `ok` as
                // it was; with an array, one matching type is enough.
                for (const json& t : rule.is_array() ? rule : json::array()) ok = ok || has_type(v, t.get<std::string>());
                if (!ok) d = where + ": " + v.dump() + " is not of type " + rule.dump();
            } else if (key == "minimum") {
                // Limits bind numbers alone: a value of another type passes here and is left to
                // "type". The other keywords for one kind of value work the same way.
                if (v.is_number() && v.get<double>() < rule.get<double>()) d = where + ": below " + rule.dump();
            } else if (key == "maximum") {
                if (v.is_number() && v.get<double>() > rule.get<double>()) d = where + ": above " + rule.dump();
            } else if (key == "required") {
                for (const json& name : rule) {
                    if (v.is_object() && !v.contains(name.get<std::string>())) d = where + ": no key " + name.get<std::string>();
                    if (!d.empty()) break;
                }
            } else if (key == "properties" || key == "additionalProperties") {
                // Which keys are additional depends on "properties", so that branch deals with
                // both keywords. A schema with "additionalProperties" alone is handled after the
                // loop.
                if (!v.is_object() || key == "additionalProperties") continue;  // both handled here
                for (const auto& [name, value] : v.items()) {
                    if (rule.contains(name)) {
                        d = check(value, rule[name], where + "." + name);
                    } else if (s.contains("additionalProperties")) {
                        // The keyword is either a boolean, where false forbids the key, or a
                        // schema that the key's value must meet.
                        const json& other = s["additionalProperties"];
                        if (other.is_boolean()) {
                            if (!other.get<bool>()) d = where + ": key " + name + " is not in the schema";
                        } else {
                            d = check(value, other, where + "." + name);
                        }
                    }
                    if (!d.empty()) break;
                }
            } else if (key == "items") {
                for (std::size_t i = 0; v.is_array() && i < v.size() && d.empty(); ++i) {
                    d = check(v[i], rule, where + "[" + std::to_string(i) + "]");
                }
            } else if (key == "minItems") {
                if (v.is_array() && v.size() < rule.get<std::size_t>()) d = where + ": fewer than " + rule.dump() + " items";
            } else if (key == "maxItems") {
                if (v.is_array() && v.size() > rule.get<std::size_t>()) d = where + ": more than " + rule.dump() + " items";
            } else {
                // Passing over an unknown keyword would let a rule of the schema go untested
                // unnoticed. A keyword newly used in the schema therefore needs its own branch
                // above.
                return where + ": the checker does not know the keyword " + key;
            }
            if (!d.empty()) return d;
        }
        // additionalProperties without properties
        if (v.is_object() && s.contains("additionalProperties") && !s.contains("properties")) {
            // Without "properties" each key of the object is an additional one.
            const json& other = s["additionalProperties"];
            for (const auto& [name, value] : v.items()) {
                std::string d = other.is_boolean() ? (other.get<bool>() ? "" : where + ": key " + name + " is not in the schema")
                                                   : check(value, other, where + "." + name);
                if (!d.empty()) return d;
            }
        }
        return "";
    }
};

// The schema is read and parsed on the first call and kept for the later ones. Parsing runs
// without exceptions: a file that is absent or is not JSON gives a discarded value, which the
// caller has to test for.
const json& results_schema() {
    static const json schema = [] {
        std::ifstream in(AGREON_RESULTS_SCHEMA);
        std::stringstream text;
        text << in.rdbuf();
        return json::parse(text.str(), nullptr, false);
    }();
    return schema;
}

// Every linearized interval of `doc` holds its estimate, and exists
// exactly when the standard error does.
std::string check_intervals_hold(const json& doc) {
    // The pointers lead into `doc`, which outlives this list. Keys are read without first testing
    // that they are there, so this runs after the schema check has passed.
    std::vector<std::pair<std::string, const json*>> estimates;
    for (std::size_t j = 0; j < doc["category"].size(); ++j) {
        estimates.push_back({"category[" + std::to_string(j) + "]", &doc["category"][j]});
    }
    estimates.push_back({"overall", &doc["overall"]});
    for (const auto& [name, value] : doc["coefficients"].items()) estimates.push_back({name, &value});
    for (const auto& [name, e] : estimates) {
        // The kappas carry their figure as "estimate", the other coefficients as "value".
        const json& centre = e->contains("estimate") ? (*e)["estimate"] : (*e)["value"];
        const json& ci = (*e)["ci"];
        if (ci.is_null() != (*e)["se"].is_null()) return name + ": an interval without a standard error or the reverse";
        if (ci.is_null()) continue;
        if (centre.is_null()) return name + ": an interval without an estimate";
        const double x = centre.get<double>();
        // The limits themselves count as inside, and no tolerance is given. The negated test also
        // turns down a NaN.
        if (!(ci[0].get<double>() <= x && x <= ci[1].get<double>())) {
            return name + ": the interval " + ci.dump() + " does not hold its estimate " + centre.dump();
        }
    }
    // Benchmark bands: probabilities that add up to 1, cumulated from the
    // top band, and a benchmark band whose cumulative probability reaches
    // the level, the highest that does.
    const double level = doc["level"].get<double>() / 100;
    for (const auto& [name, e] : estimates) {
        if (!e->contains("benchmark")) continue;
        const json& b = (*e)["benchmark"];
        if (!doc.contains("benchmark")) return name + ": bands without the scale";
        const json& bands = doc["benchmark"]["bands"];
        // Without probabilities the band and the cumulative values must be null as well: all three
        // are there or none is.
        if (b["probabilities"].is_null()) {
            if (!b["benchmark_band"].is_null() || !b["cumulative"].is_null()) return name + ": a benchmark band without probabilities";
            continue;
        }
        const json& p = b["probabilities"];
        const json& c = b["cumulative"];
        if (p.size() != bands.size() || c.size() != bands.size()) return name + ": not one probability per band";
        double sum = 0;
        // bands.size() stands for "no band chosen yet".
        std::size_t chosen = bands.size();
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double pi = p[i].get<double>();
            if (!(pi >= 0 && pi <= 1)) return name + ": a probability outside [0, 1]";
            sum += pi;
            if (std::fabs(c[i].get<double>() - sum) > 1e-9) return name + ": the cumulative probabilities are not the sums";
            // The first band to reach the level is kept. With a level of 0.95 and probabilities
            // 0.6, 0.37 and 0.03 the sums are 0.6, 0.97 and 1, so the band at index 1 is chosen.
            // The 1e-9 allows for the rounding of decimals in the file.
            if (chosen == bands.size() && c[i].get<double>() >= level - 1e-9) chosen = i;
        }
        if (std::fabs(sum - 1) > 1e-9) return name + ": the probabilities add up to " + std::to_string(sum);
        // If the level is not reached, `chosen` is still bands.size(), and testing that first
        // keeps bands[chosen] in range.
        if (chosen == bands.size() || b["benchmark_band"] != bands[chosen]) return name + ": the benchmark band is not the highest that reaches the level";
    }
    return "";
}

}  // namespace

// The order matters: the schema has to be readable, then the text has to be JSON, since parse()
// throws otherwise, and the checks across fields come after the schema holds.
std::string check_against_schema(const std::string& text) {
    const json& schema = results_schema();
    if (schema.is_discarded()) return "the schema " AGREON_RESULTS_SCHEMA " could not be read";
    if (!json::accept(text)) return "not valid JSON";
    const json doc = json::parse(text);
    std::string d = schema_checker{schema}.check(doc, schema, "$");
    // A document with another status is held to the schema alone.
    if (d.empty() && doc["status"] == "ok") d = check_intervals_hold(doc);
    return d;
}

// Checks the form first and the values last: one line, valid JSON, the schema, then each value
// with the tolerance of compare_values. `expected` is parsed without a test, so it must be valid
// JSON.
std::string compare_json(const std::string& actual, const std::string& expected) {
    // The first LF has to be the last character, which rules out a second line. The test for empty
    // text comes first because back() needs a character.
    if (actual.empty() || actual.back() != '\n' || actual.find('\n') != actual.size() - 1) {
        return "not one line ending in LF";
    }
    if (!json::accept(actual)) return "not valid JSON: " + actual;
    if (std::string d = check_against_schema(actual); !d.empty()) return d;
    return compare_values(json::parse(actual), json::parse(expected), "$");
}

std::string compare_json_part(const std::string& actual, const std::string& expected) {
    if (actual.empty() || actual.back() != '\n' || actual.find('\n') != actual.size() - 1) {
        return "not one line ending in LF";
    }
    if (std::string d = check_against_schema(actual); !d.empty()) return d;
    // `expected` may name just some of the keys; those it leaves out are not compared, though the
    // schema check above still covers the whole document.
    return compare_values(json::parse(actual), json::parse(expected), "$", true);
}

std::string compare_json_with_report(const std::string& text, const std::string& report) {
    if (!json::accept(text)) return "not valid JSON";
    const json doc = json::parse(text);
    if (doc["status"] != "ok") return "";
    std::string d;
    auto expect = [&d](const std::string& got, const std::string& want, const std::string& what) {
        if (d.empty() && got != want) d = what + ": the report shows " + got + ", the JSON " + want;
    };
    auto expect_number = [&d](const std::string& shown, const json& v, held h, const std::string& what) {
        if (d.empty() && !shows(shown, v, h, shown_as::fixed3)) d = what + ": the report shows " + shown + ", the JSON " + v.dump();
    };
    auto expect_p = [&d](const std::string& shown, const json& object, held h, const std::string& what) {
        if (d.empty() && !shows_p(shown, object, h)) d = what + ": the report shows " + shown + ", the JSON " + object["p"].dump();
    };
    // A direct analysis holds its results to ten digits, the classic run
    // its 32-bit values and Po exactly.
    const bool direct = doc["analysis"] == "direct";
    const held results_held = direct ? held::ten_digits : held::float_shortest;
    const json& o = doc["overall"];
    // The kappas as the results section shows them, overall last.
    std::vector<std::string> results_kappa;
    expect_number(value_after(report, "Overall proportion of observed agreement:"), o["po"],
                  direct ? held::ten_digits : held::double_shortest, "Po");
    expect_number(value_after(report, "Overall proportion of chance-expected:"), o["pe"], results_held, "Pe");
    expect_number(value_after(report, "Overall value of kappa:"), o["kappa"], results_held, "k");
    expect_number(value_after(report, "Kappa Standard Error (H0: K=0):"), o["se0"], results_held, "s.e.0(k)");
    expect_number(value_after(report, "Critical ratio:"), o["z"], results_held, "z");
    expect_p(value_after(report, "p-value:"), o, results_held, "p");
    const json& categories = doc["category"];
    const bool table = categories.size() > 2;
    const auto results = report.find("*** Results ***");
    for (std::size_t j = 0; table && j < categories.size(); ++j) {
        const json& c = categories[j];
        const std::string label = "  # " + std::to_string(j + 1);
        const auto at = report.find("\n" + label, results);
        const auto end = report.find('\r', at + 1);
        const std::vector<std::string> w =
            at == std::string::npos ? std::vector<std::string>{}
                                    : words_of(report.substr(at + 1 + label.size(), end - at - 1 - label.size()));
        if (w.size() != 4) return "no category line " + label;
        expect_number(w[0], c["kappa"], results_held, label + " kappa");
        expect_number(w[1], c["se0"], results_held, label + " s.e.0");
        expect_number(w[2], c["z"], results_held, label + " z");
        expect_p(w[3], c, results_held, label + " p");
        results_kappa.push_back(w[0]);
    }
    results_kappa.push_back(value_after(report, "Overall value of kappa:"));
    const interval_section section = read_section(report);
    if (!section.found) return d;
    auto expect_new = [&expect_number](const std::string& shown, const json& v, const std::string& what) {
        expect_number(shown, v, held::ten_digits, what);
    };
    // The lines in their fixed order: the categories (three or more), the
    // overall kappa, the other coefficients.
    struct wanted {
        std::string name;
        const json* e;
        bool kappa;
    };
    std::vector<wanted> lines;
    for (std::size_t j = 0; table && j < categories.size(); ++j) {
        const json& c = categories[j];
        std::string name = "Kappa, category # " + std::to_string(j + 1);
        if (c.contains("label")) name = shown_name(c["label"].get<std::string>());
        lines.push_back({name, &c, true});
    }
    lines.push_back({"Kappa, overall", &o, true});
    lines.push_back({"Gwet's AC1", &doc["coefficients"]["gwet_ac1"], false});
    lines.push_back({"Brennan-Prediger", &doc["coefficients"]["brennan_prediger"], false});
    lines.push_back({"Krippendorff's alpha", &doc["coefficients"]["krippendorff_alpha"], false});
    const json& coefficients = doc["coefficients"];
    lines.push_back({"Percent agreement", &coefficients["percent_agreement"], false});
    // Fleiss' kappa weighting subjects equally shows where it can differ
    // from the overall kappa: when the numbers of ratings vary.
    if (lines.size() < section.lines.size() && section.lines[lines.size()].name == "Fleiss, subject mean") {
        lines.push_back({"Fleiss, subject mean", &coefficients["fleiss_subject_weighted"], false});
    }
    const std::set<std::string> unknown = reasons_of(coefficients["cohen"]["note"]);
    if (unknown.contains("raters are not identified in the count form") || unknown.contains("more than 25 raters")) {
        lines.push_back({"Cohen/Conger kappa", &coefficients["cohen"], false});
    } else if (reasons_of(coefficients["conger"]["note"]).contains("two raters: see Cohen's kappa")) {
        lines.push_back({"Cohen's kappa", &coefficients["cohen"], false});
    } else {
        lines.push_back({"Conger's kappa", &coefficients["conger"], false});
    }
    if (section.lines.size() != lines.size()) {
        return "the interval section has " + std::to_string(section.lines.size()) + " lines, not " +
               std::to_string(lines.size());
    }
    for (std::size_t i = 0; i < lines.size() && d.empty(); ++i) {
        const section_line& line = section.lines[i];
        const json& e = *lines[i].e;
        const std::string& label = lines[i].name;
        expect(line.name, lines[i].name, "line " + std::to_string(i + 1) + " name");
        if (line.numbers.size() != 4) {
            if (d.empty()) d = "no interval line " + label;
            break;
        }
        expect_new(line.numbers[0], lines[i].kappa ? e["estimate"] : e["value"], label + " value");
        expect_new(line.numbers[1], e["se"], label + " s.e.");
        expect_new(line.numbers[2], e["ci"].is_null() ? json() : e["ci"][0], label + " lower");
        expect_new(line.numbers[3], e["ci"].is_null() ? json() : e["ci"][1], label + " upper");
        // The notes it refers to: the JSON's reasons, and for a kappa that
        // prints differently from the results section, the note on the two.
        std::set<std::string> shown;
        for (int n : line.notes) {
            if (!section.notes.contains(n)) return label + ": refers to note " + std::to_string(n) + ", which is not there";
            shown.insert(section.notes.at(n));
        }
        std::set<std::string> reasons = reasons_of(e["note"]);
        if (lines[i].kappa && line.numbers[0] != results_kappa[i]) reasons.insert(precision_note);
        if (shown != reasons) d = label + ": the notes referred to are not the JSON's reasons " + e["note"].dump();
    }
    if (d.empty() && report.find("% interval", report.find("*** Confidence intervals ***")) == std::string::npos) {
        d = "no level in the section";
    }
    if (!d.empty()) return d;

    // The bootstrap block: there exactly when the JSON has "B", with the
    // same replicates and seed, and line by line the JSON's "bootstrap".
    const bootstrap_block block = read_bootstrap_block(report);
    if (block.found != doc.contains("B")) return "the bootstrap block and the JSON's B do not go together";
    if (!block.found) return d;
    const std::string seed = doc["seed"].dump();
    if (!block.heading.starts_with("Subject bootstrap: " + doc["B"].dump() + " resamples of the subjects") ||
        block.heading.find(", seed " + seed + "; ") == std::string::npos) {
        return "the bootstrap heading " + block.heading + " is not B " + doc["B"].dump() + ", seed " + seed;
    }
    if (block.lines.size() != lines.size()) return "the bootstrap block has another number of lines";
    for (std::size_t i = 0; i < lines.size() && d.empty(); ++i) {
        const section_line& line = block.lines[i];
        const std::string& label = lines[i].name;
        expect(line.name, label, "bootstrap line " + std::to_string(i + 1) + " name");
        if (!lines[i].e->contains("bootstrap")) return label + ": no bootstrap object";
        const json& b = (*lines[i].e)["bootstrap"];
        if (line.numbers.size() != 5) return "no bootstrap line " + label;
        for (const auto& [key, at] : {std::pair<const char*, std::size_t>{"percentile", 0}, {"bca", 2}}) {
            expect_new(line.numbers[at], b[key].is_null() ? json() : b[key][0], label + " " + key + " lower");
            expect_new(line.numbers[at + 1], b[key].is_null() ? json() : b[key][1], label + " " + key + " upper");
        }
        // An undefined estimate shows no count left out; so does the kappa
        // of a category that holds no rating or every one (0 / 0, whatever
        // value the section shows for it).
        const json& e = *lines[i].e;
        bool undefined = (lines[i].kappa ? e["estimate"] : e["value"]).is_null();
        if (e.contains("ratings") && (e["ratings"] == 0 || e["ratings"] == doc["ratings"])) undefined = true;
        if (line.numbers[4] != (undefined ? std::string("-") : b["left_out"].dump()) && d.empty()) {
            d = label + ": the block leaves out " + line.numbers[4] + ", the JSON " + b["left_out"].dump();
        }
        std::set<std::string> shown;
        for (int n : line.notes) {
            if (!block.notes.contains(n)) return label + ": refers to bootstrap note " + std::to_string(n) + ", which is not there";
            shown.insert(block.notes.at(n));
        }
        if (shown != reasons_of(b["note"]) && d.empty()) {
            d = label + ": the bootstrap notes referred to are not the JSON's " + b["note"].dump();
        }
    }
    return d;
}

// A message as both the error stream and the JSON file can show it: the
// error stream writes each control byte (and, in text that is not UTF-8, each
// byte 80 to 9F) as \xHH, the JSON file holds the bytes themselves but each
// one that is not part of valid UTF-8 as U+FFFD. So every run of bytes
// outside printable ASCII, escapes included, becomes one '?': the printable
// ASCII between them must be the same.
std::string shown_either_way(const std::string& bytes) {
    std::string out;
    // Capital letters alone count as hex digits, so "\x1b" in lower case is taken as plain text.
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    bool in_run = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        // The i + 3 < size() test keeps the look ahead within the text; a backslash that does not
        // begin a full escape is copied as it is.
        if (c == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x' && hex(bytes[i + 2]) && hex(bytes[i + 3])) {
            length = 4;
        } else if (c < 0x20 || c >= 0x7F) {
            length = 1;
        }
        if (length > 0) {
            // A run writes its '?' at its first byte. The error stream's "a\x07\x08b" and the
            // JSON's two raw bytes between a and b both become "a?b", and so does one U+FFFD,
            // which is three bytes in UTF-8.
            if (!in_run) out += '?';
            in_run = true;
            i += length;
        } else {
            out += bytes[i];
            in_run = false;
            ++i;
        }
    }
    return out;
}

// The exit status decides what the JSON is held against: after status 0 the printed report, after
// another status the error block in `err`, when `report` is not looked at.
std::string check_run_json(const std::string& text, int status, const std::string& err, const std::string& report) {
    if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return "not one line ending in LF";
    if (!json::accept(text)) return "not valid JSON";
    if (std::string d = check_against_schema(text); !d.empty()) return d;
    const json doc = json::parse(text);
    if (status == 0) {
        if (doc["status"] != "ok") return "status " + doc["status"].dump() + " after a completed run";
        return compare_json_with_report(text, report);
    }
    if (doc["status"] != "error") return "status " + doc["status"].dump() + " after a failed run";
    const std::string start = "*** Error ***\r\n-> ";
    // The message runs from "-> " to the end of that line. If `err` is shorter than the start,
    // find() gives npos, which the next test reports.
    const auto end = err.find("\r\n", start.size());
    if (!err.starts_with(start) || end == std::string::npos) return "no error block";
    const std::string message = err.substr(start.size(), end - start.size());
    // The presence and the type of the message are tested before get<std::string>(), which would
    // throw on another type.
    if (!doc.contains("message") || !doc["message"].is_string() ||
        shown_either_way(doc["message"].get<std::string>()) != shown_either_way(message)) return "message " + doc.value("message", json()).dump() + " is not " + message;
    return "";
}
