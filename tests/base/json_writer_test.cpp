// SPDX-License-Identifier: Apache-2.0
#include "base/json_writer.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct escape_case {
    const char* name;
    // A std::string rather than a char pointer, so that an input can hold a NUL byte. The control
    // byte case appends its NUL separately, since a literal passed as a char pointer would end
    // there.
    std::string bytes;
    std::string expected;  // the JSON string, quotes included
};

TEST(JsonString, EscapesAndRepairs) {
    // U+FFFD in UTF-8. The cases expect one for each byte that cannot be used, not one for each
    // broken sequence: the cut-off E2 82 gives two, and the surrogate ED A0 80 gives three.
    const std::string fffd = "\xEF\xBF\xBD";
    const escape_case cases[] = {
        {"plain", "Sample A, 4 raters", "\"Sample A, 4 raters\""},
        {"quote and backslash", "a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
        {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"other control bytes", std::string("\x01\x1f\x1a", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\\u001a\\u0000\""},
        {"delete and slash stay", "\x7f/", "\"\x7f/\""},
        {"valid two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"latin-1 byte", "caf\xE9", "\"caf" + fffd + "\""},
        {"lone continuation", "a\x80z", "\"a" + fffd + "z\""},
        {"overlong slash", "\xC0\xAF", "\"" + fffd + fffd + "\""},
        {"overlong three bytes", "\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
        {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
        {"truncated at the end", "x\xE2\x82", "\"x" + fffd + fffd + "\""},
        {"truncated before ASCII", "\xE2\x82z", "\"" + fffd + fffd + "z\""},
        {"0xFF", "\xFF", "\"" + fffd + "\""},
    };
    for (const auto& c : cases) {
        const std::string got = json_string(c.bytes);
        EXPECT_EQ(got, c.expected) << c.name;
        // A strict parser takes it, and reads printable valid text back unchanged.
        EXPECT_TRUE(nlohmann::json::accept(got)) << c.name;
    }
    // Escaping must lose nothing: a quote, a backslash, a line feed and a control byte come back
    // from the parser as they went in.
    EXPECT_EQ(nlohmann::json::parse(json_string("a \"b\" \\ \n\x01")).get<std::string>(), "a \"b\" \\ \n\x01");
}

// No call here asks for a comma, so the expected text shows that the writer places each one
// itself, from what was written before.
TEST(JsonWriter, CommasKeysAndNesting) {
    json_writer w;
    open_object(w);
    put_key(w, "a");
    put_integer(w, 1);
    put_key(w, "b");
    open_array(w);
    put_null(w);
    put_bool(w, true);
    // An empty object and an empty array side by side: the closed object counts as a value, so a
    // comma follows it, while nothing is put inside either pair.
    open_object(w);
    close_object(w);
    open_array(w);
    close_array(w);
    close_array(w);
    // Back in the outer object after the nested array, the next key still needs its comma.
    put_key(w, "c");
    put_string(w, "x");
    close_object(w);
    EXPECT_EQ(w.text, "{\"a\":1,\"b\":[null,true,{},[]],\"c\":\"x\"}");
}

// put_double10 keeps ten significant digits, so 0.149477236313 becomes 0.1494772363, while
// put_shortest writes all 17 digits of 0.1 + 0.2. Infinity and NaN become null, as JSON has no
// number for them.
TEST(JsonWriter, Numbers) {
    struct number_case {
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*put)(json_writer&);
        const char* expected;
    };
    const number_case cases[] = {
        // A float's shortest decimal, not its widened double's.
        {[](json_writer& w) { put_float(w, 0.1f); }, "0.1"},
        {[](json_writer& w) { put_float(w, 0.537777781f); }, "0.5377778"},
        {[](json_writer& w) { put_float(w, 9.99999972e-10f); }, "1e-09"},
        {[](json_writer& w) { put_float(w, 1.55e-05f); }, "1.55e-05"},
        {[](json_writer& w) { put_float(w, 1.0f); }, "1"},
        {[](json_writer& w) { put_float(w, -0.25f); }, "-0.25"},
        {[](json_writer& w) { put_double10(w, 0.149477236313); }, "0.1494772363"},
        {[](json_writer& w) { put_double10(w, -0.119769025627); }, "-0.1197690256"},
        {[](json_writer& w) { put_double10(w, 1.0); }, "1"},
        {[](json_writer& w) { put_double10(w, 2.5e-17); }, "2.5e-17"},
        {[](json_writer& w) { put_shortest(w, 97.5); }, "97.5"},
        {[](json_writer& w) { put_shortest(w, 0.1 + 0.2); }, "0.30000000000000004"},
        {[](json_writer& w) { put_double10(w, 1.0 / 0.0); }, "null"},
        {[](json_writer& w) { put_float(w, std::numeric_limits<float>::quiet_NaN()); }, "null"},
    };
    for (const auto& c : cases) {
        // A new writer for each case, so that its text is that one number alone.
        json_writer w;
        c.put(w);
        EXPECT_EQ(w.text, c.expected);
    }
}

}  // namespace
