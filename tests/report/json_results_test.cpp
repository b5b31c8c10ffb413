// SPDX-License-Identifier: Apache-2.0
#include "report/json_results.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "datafile/run_context.h"
#include "report/per_rater_section.h"
#include "stats/agreement_intervals.h"
#include "stats/benchmark_bands.h"
#include "stats/direct_kappa.h"
#include "stats/folded_rows.h"
#include "stats/kappa.h"
#include "stats/results_figures.h"
#include "e2e/json_check.h"
#include "support/count_matrix.h"
#include "support/table_estimates.h"

namespace {

using nlohmann::json;

// The document of a classic run of `ctx`, as the program forms it.
std::string classic_json(const run_context& ctx, const json_names& names, const kappa_results& classic,
                         const agreement_intervals& intervals, const std::vector<std::string>& labels) {
    // The fields are set by position: title, kind of analysis, table type, raters, subjects, most
    // ratings of a subject, warnings, labels. Raters and subjects are both plain counts, so
    // swapping them could go unnoticed by the compiler.
    const json_head head{ctx.title_text, "classic",     ctx.table_type,
                         ctx.n_raters,   ctx.n_subjects, intervals.most_ratings,
                         ctx.warnings,   labels};
    // The empty last argument means no extras: no benchmark bands, and nothing for the two other
    // pointers that the test of the bands sets to null.
    return results_json(names, head, classic_figures(classic, ctx.n_categories), intervals, {});
}

// A number of the document read back as the float it was written from.
float as_float(const json& value) { return static_cast<float>(value.get<double>()); }

// Takes a table of counts through the whole chain, from context and classic kappa to intervals,
// text and parsed document, and keeps every stage. A test can thus compare the document with the
// results it was written from, or change the intervals and write it again.
struct document_fixture {
    run_context ctx;
    kappa_results classic;
    agreement_intervals intervals;
    std::string text;
    json doc;

    document_fixture(const std::vector<std::vector<int>>& rows, const std::vector<std::string>& labels = {}) {
        count_matrix m = count_matrix_of(rows);
        // The context holds the number of subjects in 16 bits, so a table given to this fixture
        // must stay within 32767 rows.
        ctx.n_subjects = static_cast<std::int16_t>(rows.size());
        ctx.n_categories = m.n_categories;
        // The counts are moved, not copied, so from here on the rows are to be read from ctx; both
        // calculations below do that.
        ctx.counts = std::move(m.counts);
        ctx.table_type = 2;
        // A fixed number, not derived from the rows. Tables below whose subjects have other
        // numbers of ratings still announce 4 raters, so only tests with four ratings per subject
        // should check this figure.
        ctx.n_raters = 4;
        // The title combines what a JSON string cannot hold as it stands: a byte that is not
        // UTF-8, double quotes and a control character.
        ctx.title_text = "Title: caf\xE9 \"A\"\x01";
        classic = compute_kappa(ctx.counts.rows, ctx.n_categories);
        // The level of 95 and the classic results enter here, so the classic kappa must be
        // computed first.
        intervals = compute_agreement_intervals(fold_rows(ctx.counts.rows, ctx.n_categories), classic, 95);
        text = classic_json(ctx, {"sub/x.dat", "sub/x.out", {}}, classic, intervals, labels);
        // Parsing throws on malformed text, so each test that builds this fixture also shows that
        // its document is valid JSON.
        doc = json::parse(text);
    }
};

// Ten subjects with four ratings each, 40 in all; the columns add up to 15, 12 and 13. Several
// tests below depend on these totals.
const std::vector<std::vector<int>> equal_four = {{4, 0, 0}, {3, 1, 0}, {0, 4, 0}, {0, 3, 1}, {1, 1, 2},
                                                  {0, 0, 4}, {2, 2, 0}, {0, 1, 3}, {4, 0, 0}, {1, 0, 3}};

// The first newline has to be the last character, which proves two things at once: the document is
// a single line, and that line is ended.
TEST(ResultsJson, OneLineWithTheHeaderValues) {
    document_fixture f(equal_four);
    EXPECT_EQ(f.text.find('\n'), f.text.size() - 1);
    const json& d = f.doc;
    EXPECT_EQ(d["status"], "ok");
    EXPECT_EQ(d["data_file"], "sub/x.dat");
    EXPECT_EQ(d["report_file"], "sub/x.out");
    // The invalid byte comes back as U+FFFD, whereas the quotes and the control character survive
    // unchanged, because the parser undoes their escapes.
    EXPECT_EQ(d["title"], "Title: caf\xEF\xBF\xBD \"A\"\x01");
    EXPECT_EQ(d["table"], 2);
    EXPECT_EQ(d["categories"], 3);
    EXPECT_EQ(d["raters"], 4);
    EXPECT_EQ(d["subjects"], 10);
    EXPECT_EQ(d["ratings"], 40);
    EXPECT_EQ(d["level"], 95);
    EXPECT_EQ(d["df"], 9);
}

// Checks that floats pass through the text without loss: each number is read as a double, narrowed
// to float and compared for equality with the stored result. Figures known only from the printed
// results are compared within their rounding.
TEST(ResultsJson, ClassicValuesAreTheStoredFloats) {
    document_fixture f(equal_four);
    const json& cats = f.doc["category"];
    ASSERT_EQ(cats.size(), 3u);
    const int ratings[] = {15, 12, 13};
    // The results section's values: z 4.166, 2.828, 3.921; p 1.55E-05, 0.00234, 4.41E-05.
    const double z[] = {4.166, 2.828, 3.921};
    // These are known to three significant digits, so the tolerance below is relative, half a
    // percent of each value. An absolute one would be either too wide for 1.55e-05 or too tight
    // for 0.00234.
    const double p[] = {1.55e-05, 0.00234, 4.41e-05};
    for (int j = 0; j < 3; ++j) {
        const json& c = cats[static_cast<std::size_t>(j)];
        EXPECT_EQ(c["number"], j + 1);
        // The fixture was built without labels, so the key must be absent, not present with an
        // empty text.
        EXPECT_FALSE(c.contains("label"));
        EXPECT_EQ(c["ratings"], ratings[j]);
        EXPECT_EQ(as_float(c["proportion"]), f.classic.proportion[static_cast<std::size_t>(j)]);
        EXPECT_EQ(as_float(c["kappa"]), f.classic.kappa[static_cast<std::size_t>(j)]);
        EXPECT_EQ(as_float(c["se0"]), f.classic.se0[static_cast<std::size_t>(j)]);
        EXPECT_NEAR(c["z"].get<double>(), z[j], 5e-4);
        EXPECT_NEAR(c["p"].get<double>(), p[j], p[j] * 5e-3);
        EXPECT_EQ(c["p_floor"], false);
    }
    // The float's shortest decimal: 0.537777781 is written 0.5377778.
    EXPECT_NE(f.text.find("\"kappa\":0.5377778,"), std::string::npos);
    const json& o = f.doc["overall"];
    EXPECT_EQ(as_float(o["kappa"]), 0.472693026f);
    EXPECT_EQ(as_float(o["se0"]), 0.091474846f);
    EXPECT_NEAR(o["po"].get<double>(), 0.65, 1e-7);
    // The expected value repeats the subtraction in float, since chance agreement is 1 minus a
    // stored float. The exact figure is (225 + 144 + 169) / 1600 = 0.33625, which the float result
    // only approximates.
    EXPECT_EQ(as_float(o["pe"]), 1 - 0.663749993f);
    EXPECT_NEAR(o["z"].get<double>(), 5.167, 5e-4);
    EXPECT_NEAR(o["p"].get<double>(), 1.19e-07, 1e-9);
    EXPECT_EQ(o["p_floor"], false);
}

// The same table analysed directly: the results section's figures in
// double to 10 significant digits, no data file form and no raters.
TEST(ResultsJson, DirectFiguresWithTenDigits) {
    // The fixture supplies the counts and the intervals; its classic figures are not used, as the
    // direct analysis computes its own from the same folded rows.
    document_fixture f(equal_four);
    const direct_results direct = compute_direct_kappa(fold_rows(f.ctx.counts.rows, f.ctx.n_categories));
    ASSERT_EQ(direct.status, kappa_status::defined);
    const std::vector<std::string> labels = {"a", "b", "c"};
    // The two empty entries are the table type and the raters, which must come out as null and not
    // as 0.
    const json_head head{"TITLE: t", "direct", {}, {}, 10, 4, {}, labels};
    const std::string text =
        results_json({"", "t.out", "wide"}, head, direct_figures(direct), f.intervals, {});
    const json doc = json::parse(text);
    EXPECT_EQ(doc["analysis"], "direct");
    EXPECT_TRUE(doc["table"].is_null());
    EXPECT_TRUE(doc["raters"].is_null());
    EXPECT_EQ(doc["category"][2]["label"], "c");
    // Overall kappa 251/531 = 0.47269303201..., Po 0.65, Pe 0.33625 (fractions);
    // the classic document gives the float 0.47269303 and Pe 0.33625001.
    EXPECT_NE(text.find("\"po\":0.65,\"pe\":0.33625,\"kappa\":0.472693032,"), std::string::npos) << text;
    // An empty answer from the schema check means that the document conforms; otherwise it
    // describes what is wrong.
    EXPECT_EQ(check_against_schema(text), "");
}

// The bands of --benchmark: each category's and each coefficient's own,
// none for percent agreement, and the scale. A standard error of 0 puts
// probability 1 on the estimate's band (Landis and Koch's: "almost
// perfect" for 0.9, "moderate" 0.5, "poor" -0.2, "fair" 0.3, "slight" 0.1).
TEST(ResultsJson, EachEstimateWithItsOwnBands) {
    // The changes go into the fixture's intervals through a reference, while its text was written
    // earlier and stays as it was. The last check relies on that to show a document without bands.
    document_fixture f(equal_four);
    agreement_intervals& r = f.intervals;
    // Replaces only the value and the standard error. The interval's ends keep their earlier
    // figures and no longer fit, which does not matter here because the test reads nothing but the
    // bands.
    const auto at = [](estimate& e, double value) {
        e.value = value;
        e.se = 0;
    };
    at(r.category[0], 0.9);
    at(r.category[1], 0.5);
    at(r.category[2], -0.2);
    at(r[bootstrap_estimate::overall], 0.3);
    at(r[bootstrap_estimate::gwet_ac1], 0.1);
    at(r[bootstrap_estimate::brennan_prediger], 0.5);
    // The bands are computed from the values set above, so this call has to come after all of
    // them.
    const estimate_bands bands = benchmark_estimates(benchmark_scale::landis_koch, r);
    const json_head head{"TITLE: t", "classic", 2, 4, 10, 4, {}, {}};
    const json doc = json::parse(results_json({"x.dat", "x.out", {}}, head, classic_figures(f.classic, 3), r,
                                              {&bands, nullptr, nullptr}));
    // The place counts from the top band: 0 is "almost perfect" and 5 is "poor". The lambda
    // returns nothing because ASSERT_EQ needs a void function; when the size is wrong it leaves
    // the lambda before an index goes past the end, and the test itself goes on.
    const auto band_of = [](const json& b, const char* name, std::size_t place) {
        EXPECT_EQ(b["band"], name);
        EXPECT_EQ(b["benchmark_band"], name);
        ASSERT_EQ(b["probabilities"].size(), 6u);
        EXPECT_EQ(b["probabilities"][place], 1);
        // The last cumulative entry covers all six bands, so it is 1 wherever the estimate lies.
        EXPECT_EQ(b["cumulative"][5], 1);
    };
    band_of(doc["category"][0]["benchmark"], "almost perfect", 0);
    band_of(doc["category"][1]["benchmark"], "moderate", 2);
    band_of(doc["category"][2]["benchmark"], "poor", 5);
    band_of(doc["overall"]["benchmark"], "fair", 3);
    band_of(doc["coefficients"]["gwet_ac1"]["benchmark"], "slight", 4);
    band_of(doc["coefficients"]["brennan_prediger"]["benchmark"], "moderate", 2);
    // Percent agreement keeps its other figures but has no such key at all, which is different
    // from a null.
    EXPECT_FALSE(doc["coefficients"]["percent_agreement"].contains("benchmark"));
    EXPECT_EQ(doc["benchmark"]["scale"], "landis-koch");
    EXPECT_FALSE(json::parse(f.text).contains("benchmark"));
}

// Values and standard errors are held to 1e-10 and most interval ends to 1e-8. The search in the
// raw text is needed as well, because the parsed number alone would not show at which digit the
// writing stopped.
TEST(ResultsJson, IntervalsWithTenDigits) {
    document_fixture f(equal_four);
    // An independent script's values (12 digits).
    const json& o = f.doc["overall"];
    EXPECT_NEAR(o["se"].get<double>(), 0.149477236313, 1e-10);
    EXPECT_NEAR(o["ci"][0].get<double>(), 0.134552031214, 1e-8);
    EXPECT_NEAR(o["ci"][1].get<double>(), 0.810834032816, 1e-8);
    EXPECT_TRUE(o["note"].is_null());
    EXPECT_NE(f.text.find("\"se\":0.1494772363,"), std::string::npos);
    EXPECT_NEAR(f.doc["category"][1]["ci"][0].get<double>(), -0.119769025627, 1e-8);
    const json& co = f.doc["coefficients"];
    EXPECT_NEAR(co["gwet_ac1"]["value"].get<double>(), 0.476145930776, 1e-10);
    EXPECT_NEAR(co["gwet_ac1"]["se"].get<double>(), 0.152375584215, 1e-10);
    EXPECT_NEAR(co["brennan_prediger"]["value"].get<double>(), 0.475, 1e-10);
    EXPECT_NEAR(co["brennan_prediger"]["ci"][1].get<double>(), 0.81693178785, 1e-9);
    EXPECT_NEAR(co["krippendorff_alpha"]["value"].get<double>(), 0.485875706215, 1e-10);
    EXPECT_EQ(co["krippendorff_alpha"]["df"], 9);
}

// Shows the difference between a figure that is missing and one that is merely extreme. An unused
// category has null for its standard error and interval, but still numbers for its ratings, z and
// p. A category with full agreement has a standard error of 0 and the interval [1, 1], which are
// real results and not null.
TEST(ResultsJson, UndefinedValuesAreNullWithTheirReason) {
    // Category 3 unused; full agreement on the others: p on its floor.
    document_fixture f({{4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 4, 0}, {0, 4, 0}, {4, 0, 0},
                        {0, 4, 0}, {0, 4, 0}},
                       {"anxiety", "depression", "other"});
    const json& unused = f.doc["category"][2];
    EXPECT_EQ(unused["label"], "other");
    EXPECT_EQ(unused["ratings"], 0);
    EXPECT_TRUE(unused["se"].is_null());
    EXPECT_TRUE(unused["ci"].is_null());
    EXPECT_EQ(unused["note"], "nobody used the category, no interval");
    EXPECT_EQ(unused["z"], 0);
    EXPECT_EQ(unused["p"], 1);
    const json& first = f.doc["category"][0];
    EXPECT_EQ(first["label"], "anxiety");
    EXPECT_EQ(first["se"], 0);
    EXPECT_EQ(first["ci"], json::array({1, 1}));
    // Six subjects rate it, fewer than the 32 below which an interval is marked.
    EXPECT_EQ(first["note"],
              "standard error 0, the interval has zero width; few subjects rate this category: the interval may be "
              "too narrow, see --bootstrap");
    EXPECT_EQ(first["p_floor"], true);
    // The floor is a float near 1e-9. The flag checked above is what lets a reader tell such a p
    // from one that was calculated to that value.
    EXPECT_EQ(as_float(first["p"]), 9.99999972e-10f);
    EXPECT_EQ(f.doc["overall"]["p_floor"], true);
}

// Alpha uses only subjects with two or more ratings. Here these are the rows with 2, 3 and 2
// ratings, all seven in category 1, so no disagreement is expected by chance and the coefficient
// has no value. The single ratings in categories 2 and 3 do not help, as they form no pairs.
TEST(ResultsJson, AlphaUndefined) {
    document_fixture f({{2, 0, 0}, {3, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0},
                        {0, 1, 0}, {0, 0, 1}});
    const json& a = f.doc["coefficients"]["krippendorff_alpha"];
    EXPECT_TRUE(a["value"].is_null());
    EXPECT_TRUE(a["se"].is_null());
    EXPECT_TRUE(a["ci"].is_null());
    EXPECT_EQ(a["note"], "chance agreement is 1, the coefficient is undefined");
}

// Each kappa stands in the document twice: "kappa" is the float of the results section, "estimate"
// the double at the centre of the interval. The two must agree as floats and yet differ as
// doubles, which would fail if one were copied from the other.
TEST(ResultsJson, EveryKappaHasItsEstimateDegreesAndNote) {
    document_fixture f(equal_four);
    // The script's 12 digits: kappa_1 in double 0.537777777778, overall 0.472693032015.
    const json& first = f.doc["category"][0];
    EXPECT_NEAR(first["estimate"].get<double>(), 0.537777777778, 1e-10);
    EXPECT_EQ(as_float(first["kappa"]), f.classic.kappa[0]);
    EXPECT_NE(first["estimate"].get<double>(), first["kappa"].get<double>());
    EXPECT_EQ(first["df"], 9);
    const json& o = f.doc["overall"];
    EXPECT_NEAR(o["estimate"].get<double>(), 0.472693032015, 1e-10);
    EXPECT_EQ(o["df"], 9);
    // The interval is centred on the estimate: t(9) = 2.2621571628.
    EXPECT_NEAR((o["ci"][0].get<double>() + o["ci"][1].get<double>()) / 2, o["estimate"].get<double>(), 1e-9);
    EXPECT_EQ(check_against_schema(f.text), "");
}

TEST(ResultsJson, SeveralReasonsAreJoined) {
    // 100 single ratings in category 1 and two subjects rated (1, 2): the
    // pooled kappa -25.51 keeps its lower end; alpha has one distinct
    // paired row, so its interval has zero width. Two subjects rate
    // category 2: with two categories the overall kappa, each category's,
    // carries the mark of too few.
    std::vector<std::vector<int>> rows(100, {1, 0});
    rows.push_back({1, 1});
    rows.push_back({1, 1});
    // The only pairs of ratings are the two that disagree, so observed agreement is 0. Chance
    // agreement is (102² + 2²) / 104², about 0.96228, and -0.96228 / 0.03772 gives the -25.51.
    document_fixture f(rows);
    const json& o = f.doc["overall"];
    EXPECT_EQ(o["note"], "the estimate is below -1, the lower end is not clipped at -1; few subjects rate this "
                         "category: the interval may be too narrow, see --bootstrap");
    // The estimate lies far below -1, so a lower end clipped at -1 would come out above it. The
    // upper end is still clipped, to 1.
    EXPECT_LT(o["ci"][0].get<double>(), o["estimate"].get<double>());
    EXPECT_EQ(o["ci"][1], 1);
    EXPECT_EQ(check_against_schema(f.text), "");
    agreement_intervals both = f.intervals;
    // A value of -2 with standard error 0 brings the other two reasons together. The estimate is
    // made anew, so the mark of too few subjects does not carry over from the one it replaces, and
    // the note has two parts.
    both[bootstrap_estimate::overall] = interval_estimate(-2, 0, 9, interval_factor(9, 95));
    const json doc = json::parse(classic_json(f.ctx, {"x.dat", "x.out", {}}, f.classic, both, {}));
    EXPECT_EQ(doc["overall"]["note"], "standard error 0, the interval has zero width; "
                                      "the estimate is below -1, the lower end is not clipped at -1");
}

// Proves that the schema check used by the other tests can fail. The unchanged documents, one of
// results and one of an error, must pass first; otherwise a complaint about a changed one would
// say nothing about the change.
TEST(ResultsSchema, CatchesWhatIsWrong) {
    document_fixture f(equal_four);
    EXPECT_EQ(check_against_schema(f.text), "");
    EXPECT_EQ(check_against_schema(error_json({"x.dat", "x.out", {}}, "Bad data in input file...")), "");
    // The change receives the document by reference, so it can edit one key or, as in the case of
    // the error without a message, replace the whole document.
    struct broken_case {
        const char* what;
        std::function<void(json&)> change;
    };
    const broken_case cases[] = {
        {"a key missing", [](json& d) { d["overall"].erase("estimate"); }},
        {"a key the schema does not know", [](json& d) { d["category"][1]["extra"] = 1; }},
        {"a number as a string", [](json& d) { d["coefficients"]["gwet_ac1"]["se"] = "0.15"; }},
        {"df not an integer", [](json& d) { d["overall"]["df"] = 8.5; }},
        {"an interval of three numbers", [](json& d) { d["overall"]["ci"].push_back(1); }},
        {"a coefficient without its note", [](json& d) { d["coefficients"]["new_one"] = {{"value", 1}}; }},
        {"an interval without its estimate", [](json& d) { d["overall"]["ci"] = {0.5, 0.9}; }},
        {"a standard error without an interval", [](json& d) { d["overall"]["ci"] = nullptr; }},
        {"an error without its message", [](json& d) { d = {{"status", "error"}, {"data_file", "x"}, {"report_file", "y"}}; }},
        {"a status of neither kind", [](json& d) { d["status"] = "done"; }},
    };
    for (const broken_case& c : cases) {
        // A fresh copy for every case keeps the changes apart, so each complaint can only come
        // from the one change made to it.
        json d = f.doc;
        c.change(d);
        EXPECT_NE(check_against_schema(d.dump()), "") << c.what;
    }
}

// Compared as text, so the order of the keys and the closing newline count too. The third name is
// empty and must leave no key behind.
TEST(ErrorJson, StatusAndMessage) {
    const std::string text = error_json({"x.dat", "x.out", {}}, "Bad data in input file...");
    EXPECT_EQ(text, "{\"status\":\"error\",\"data_file\":\"x.dat\",\"report_file\":\"x.out\","
                    "\"message\":\"Bad data in input file...\"}\n");
}

// Only the ending is exchanged, and a directory in front is kept. A name that is nothing but
// ".out" becomes ".json".
TEST(JsonName, ReportNameWithJson) {
    EXPECT_EQ(json_name_for("survey.out"), "survey.json");
    EXPECT_EQ(json_name_for("sub/x.out"), "sub/x.json");
    EXPECT_EQ(json_name_for(".out"), ".json");
    EXPECT_EQ(json_name_for("agreon.out"), "agreon.json");
}

}  // namespace
