// SPDX-License-Identifier: Apache-2.0
#include "report/json_results.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "stats/agreement_intervals.h"
#include "stats/benchmark_bands.h"
#include "stats/estimate_list.h"
#include "report/per_rater_section.h"
#include "stats/results_figures.h"

namespace {

// "note": every reason joined by "; ", or null when there is none.
template <class Text>
void put_reasons(json_writer& w, const std::vector<Text>& texts) {
    // The key goes out before the test, so the member is present with or without reasons. Two
    // texts "a" and "b" become the single string "a; b".
    put_key(w, "note");
    if (texts.empty()) {
        put_null(w);
        return;
    }
    std::string joined;
    for (std::string_view text : texts) {
        if (!joined.empty()) joined += "; ";
        joined += text;
    }
    put_string(w, joined);
}

// The reasons of the estimate.
void put_note(json_writer& w, const estimate& e) { put_reasons(w, note_texts(e)); }

// `key`: the interval [lower, upper], or null when there is none.
void put_limits(json_writer& w, std::string_view key, bool has, double lower, double upper) {
    // `lower` and `upper` are read only when `has` is true, so a caller may pass limits that were
    // never computed.
    put_key(w, key);
    if (has) {
        open_array(w);
        put_double10(w, lower);
        put_double10(w, upper);
        close_array(w);
    } else {
        put_null(w);
    }
}

// `key`: the estimate's value to 10 significant digits, or null when it is undefined. The caller
// picks the key because the same number is called "value" among the coefficients and "estimate"
// beside a kappa of the results section.
void put_value(json_writer& w, std::string_view key, const estimate& e) {
    put_key(w, key);
    if (e.has_value) {
        put_double10(w, e.value);
    } else {
        put_null(w);
    }
}

// "se", "ci", "df" and "note" of an estimate ("se" and "ci" null when it
// has no standard error).
void put_interval(json_writer& w, const estimate& e) {
    // One flag decides both "se" and "ci", so they are null together. "df" and "note" are written
    // in either case, and the note can then say why the numbers are missing.
    put_key(w, "se");
    if (e.has_se) {
        put_double10(w, e.se);
    } else {
        put_null(w);
    }
    put_limits(w, "ci", e.has_se, e.lower, e.upper);
    put_key(w, "df");
    put_integer(w, e.df);
    put_note(w, e);
}

// "bootstrap" of an estimate with --bootstrap: its percentile and BCa
// intervals (null where missing), the replicates left out and the notes.
void put_bootstrap(json_writer& w, const bootstrap_intervals* b) {
    // Without --bootstrap the key is left out altogether. A null inside the object means something
    // else: the bootstrap ran, but that interval could not be given.
    if (b == nullptr) return;
    put_key(w, "bootstrap");
    open_object(w);
    // The two intervals have flags of their own, so one can be null while the other holds numbers.
    put_limits(w, "percentile", b->has_percentile, b->percentile_lower, b->percentile_upper);
    put_limits(w, "bca", b->has_bca, b->bca_lower, b->bca_upper);
    put_key(w, "left_out");
    put_integer(w, b->left_out);
    put_reasons(w, bootstrap_note_texts(*b));
    close_object(w);
}

// "B" and "seed" with --bootstrap.
void put_bootstrap_settings(json_writer& w, const bootstrap_results* b) {
    if (b == nullptr) return;
    put_key(w, "B");
    put_integer(w, b->replicates);
    put_key(w, "seed");
    put_unsigned(w, b->seed);
}

// The bootstrap intervals of category j, or none.
const bootstrap_intervals* category_bootstrap(const extra_sections& extra, std::size_t j) {
    // A null pointer makes put_bootstrap write nothing. The bound on j gives the same result for a
    // category beyond the end of the bootstrap's list, in place of a read past it.
    return extra.bootstrap != nullptr && j < extra.bootstrap->category.size() ? &extra.bootstrap->category[j] : nullptr;
}

// The bands of a row of the list with --benchmark, or none.
const benchmark_result* listed_bands(const extra_sections& extra, const estimate_entry& entry) {
    // Null has two causes, a run without --benchmark and a row that takes no bands; put_benchmark
    // leaves the key out for both.
    if (extra.bands == nullptr || !entry.banded) return nullptr;
    return &extra.bands->listed[listed_place(entry.id)];
}

// The bootstrap intervals of the overall kappa, or none. The pointer refers into the results held
// by `extra` and owns nothing.
const bootstrap_intervals* overall_bootstrap(const extra_sections& extra) {
    return extra.bootstrap != nullptr ? &(*extra.bootstrap)[bootstrap_estimate::overall] : nullptr;
}

// A figure of the results section: the classic run's as its float's
// shortest decimal, a direct analysis's to 10 significant digits.
void put_figure(json_writer& w, std::string_view key, const results_figures& f, double value) {
    put_key(w, key);
    if (f.single_precision) {
        // The value travels as a double but began as a float, and the cast back keeps the widening
        // from showing. 0.1 held as a float widens to 0.10000000149..., which would print with
        // false digits; as a float its shortest decimal is 0.1.
        put_float(w, static_cast<float>(value));
    } else {
        put_double10(w, value);
    }
}

// "kappa", "se0", "z", "p" and "p_floor" of a line of the results section.
void put_test(json_writer& w, const results_figures& f, const shown_test& test) {
    // The four numbers go through put_figure, so they share the precision of the run.
    put_figure(w, "kappa", f, test.kappa);
    put_figure(w, "se0", f, test.se0);
    put_figure(w, "z", f, test.z);
    put_figure(w, "p", f, test.p);
    put_key(w, "p_floor");
    put_bool(w, test.floor);
}

// "benchmark" of an estimate with --benchmark: its band, the benchmark
// band, and every band's probability and cumulative probability, the
// highest band first, on the scale of `bands`.
void put_benchmark(json_writer& w, const estimate_bands* bands, const benchmark_result* result) {
    // Either pointer being null drops the whole "benchmark" member, so callers can pass on what
    // they have without testing it first.
    if (bands == nullptr || result == nullptr) return;
    // `band` and `benchmark_band` are positions in this scale, so `result` must have been computed
    // on the scale that `bands` names. Each position is read only after its flag, since it has no
    // meaning without one.
    const std::span<const benchmark_band> scale = bands_of(bands->scale);
    const benchmark_result& b = *result;
    put_key(w, "benchmark");
    open_object(w);
    put_key(w, "band");
    if (b.has_band) {
        put_string(w, scale[b.band].name);
    } else {
        put_null(w);
    }
    put_key(w, "benchmark_band");
    if (b.has_benchmark) {
        put_string(w, scale[b.benchmark_band].name);
    } else {
        put_null(w);
    }
    // Both lists are written by the same steps, "cumulative" first. Only the first element spells
    // out its type; the braces of the second are converted to it.
    for (const auto& [key, values] : {std::pair<std::string_view, std::span<const double>>{"cumulative", b.cumulative()},
                                      {"probabilities", b.probabilities()}}) {
        put_key(w, key);
        // This comes after the key, so a missing list is still written as null; skipping earlier
        // would drop the member.
        if (!b.has_probabilities) {
            put_null(w);
            continue;
        }
        open_array(w);
        for (const double p : values) put_double10(w, p);
        close_array(w);
    }
    close_object(w);
}

// One member of "coefficients": the value, its interval, then the bootstrap and the bands. A null
// `b` or `result` leaves out its part, and the rest stays as it is.
void put_coefficient(json_writer& w, std::string_view name, const estimate& e, const bootstrap_intervals* b,
                     const estimate_bands* bands, const benchmark_result* result) {
    put_key(w, name);
    open_object(w);
    put_value(w, "value", e);
    put_interval(w, e);
    put_bootstrap(w, b);
    put_benchmark(w, bands, result);
    close_object(w);
}

// Shared by the results and the error object, so both name their files under the same keys. An
// empty data file name becomes null, while the report's name is written as it is.
void put_names(json_writer& w, const json_names& names) {
    put_key(w, "data_file");
    if (names.data_file.empty()) {
        put_null(w);
    } else {
        put_string(w, names.data_file);
    }
    put_key(w, "report_file");
    put_string(w, names.report_file);
}

// "analysis" and "layout".
void put_analysis(json_writer& w, std::string_view analysis, std::string_view layout) {
    put_key(w, "analysis");
    put_string(w, analysis);
    put_key(w, "layout");
    if (layout.empty()) {
        put_null(w);
    } else {
        put_string(w, layout);
    }
}

// The other coefficients, with their bands on the scale of --benchmark
// (none for percent agreement); then "benchmark" (the scale and its bands)
// and "per_rater" when asked for.
void put_coefficients(json_writer& w, const agreement_intervals& intervals, const extra_sections& extra) {
    const estimate_bands* bands = extra.bands;
    put_key(w, "coefficients");
    open_object(w);
    const bootstrap_results* b = extra.bootstrap;
    const auto of = [b](bootstrap_estimate e) { return b != nullptr ? &(*b)[e] : nullptr; };
    for (const estimate_entry& entry : estimate_list) {
        // Rows without a JSON key are passed over. The others keep the order of `estimate_list`,
        // which is thus the order of the members in the file.
        if (entry.json_key.empty()) continue;
        put_coefficient(w, entry.json_key, intervals[entry.id], of(entry.id), bands, listed_bands(extra, entry));
    }
    close_object(w);
    // This "benchmark" stands beside "coefficients" and describes the scale once. The objects of
    // the same name inside the estimates hold their results on it.
    if (bands != nullptr) {
        put_key(w, "benchmark");
        open_object(w);
        put_key(w, "scale");
        put_string(w, scale_name(bands->scale));
        put_key(w, "bands");
        open_array(w);
        for (const benchmark_band& band : bands_of(bands->scale)) put_string(w, band.name);
        close_array(w);
        close_object(w);
    }
    // Without the per-rater request neither "per_rater_note" nor "per_rater" appears. The return
    // is harmless only while this part stays last in the function.
    if (extra.raters == nullptr) return;
    const per_rater_report& report = *extra.raters;
    put_key(w, "per_rater_note");
    // Exactly one of the next two members is null: the note when the raters are identified,
    // "per_rater" when they are not.
    if (report.identified) {
        put_null(w);
    } else {
        put_string(w, note_text(report.why_not));
    }
    put_key(w, "per_rater");
    if (!report.identified) {
        put_null(w);
        return;
    }
    const per_rater_results& r = report.results;
    const auto put_known = [&w](std::string_view key, bool known, double value) {
        put_key(w, key);
        if (known) {
            put_double10(w, value);
        } else {
            put_null(w);
        }
    };
    open_array(w);
    for (std::size_t g = 0; g < r.raters.size(); ++g) {
        const rater_summary& s = r.raters[g];
        open_object(w);
        put_key(w, "number");
        // Raters are counted from 0 here and from 1 in the file, so g = 0 is written as number 1.
        // The "rater" numbers under "cohen" follow the same rule and can be matched with these.
        put_integer(w, static_cast<long long>(g) + 1);
        put_key(w, "name");
        // Names and summaries are matched by position, so `names` needs an entry for each rater in
        // the results.
        put_string(w, report.names[g]);
        put_key(w, "subjects");
        put_integer(w, s.subjects);
        put_key(w, "ratings");
        open_array(w);
        for (const std::int64_t n : s.category_ratings) put_integer(w, n);
        close_array(w);
        put_key(w, "pairs");
        put_integer(w, s.pairs);
        put_key(w, "agreeing");
        put_integer(w, s.agreeing);
        put_known("agreement", s.has_agreement, s.agreement);
        put_known("corrected", s.has_corrected, s.corrected);
        const bool without = shows_kappa_without(s);
        put_known("kappa_without", without, s.kappa_without);
        // The change compares the kappa without this rater with the pooled one, so it is null
        // unless both are known.
        put_known("change", without && r.has_pooled_kappa, s.change);
        put_key(w, "cohen");
        // Null says that the pairs were not computed. An array says that they were, even if a
        // kappa in it is null.
        if (!r.has_pairs) {
            put_null(w);
        } else {
            open_array(w);
            for (std::size_t h = 0; h < r.raters.size(); ++h) {
                // A rater is not paired with itself, and each pair is listed under both of its
                // raters. With three raters, rater 1 lists 2 and 3, rater 2 lists 1 and 3, and
                // rater 3 lists 1 and 2.
                if (h == g) continue;
                const pair_kappa& p = pair_of(r, static_cast<int>(g), static_cast<int>(h));
                open_object(w);
                put_key(w, "rater");
                put_integer(w, static_cast<long long>(h) + 1);
                put_key(w, "shared");
                put_integer(w, p.shared);
                put_known("kappa", p.has_value, p.value);
                close_object(w);
            }
            close_array(w);
        }
        close_object(w);
    }
    close_array(w);
}

}  // namespace

// Builds the whole object in memory, in the order the members appear in the file. The number of
// categories comes from `figures`, and the lists in `intervals` and any bands are indexed by it
// without a check, so they must describe the same k categories.
std::string results_json(const json_names& names, const json_head& head, const results_figures& figures,
                         const agreement_intervals& intervals, const extra_sections& extra) {
    const std::size_t k = figures.category.size();
    json_writer w;
    // Only a first guess that saves reallocations: 5 categories reserve 1024 + 512 x 5 = 3584
    // bytes, and the text may grow past that.
    w.text.reserve(1024 + 512 * k);
    open_object(w);
    put_key(w, "status");
    put_string(w, "ok");
    put_names(w, names);
    put_key(w, "title");
    put_string(w, head.title);
    put_analysis(w, head.analysis, names.layout);
    put_key(w, "table");
    // The test is for presence, not for the value: a table number of 0 would be written as 0, and
    // only an absent one as null. "raters" below works the same way.
    if (head.table) {
        put_integer(w, *head.table);
    } else {
        put_null(w);
    }
    put_key(w, "categories");
    put_integer(w, static_cast<long long>(k));
    put_key(w, "raters");
    if (head.raters) {
        put_integer(w, *head.raters);
    } else {
        put_null(w);
    }
    put_key(w, "subjects");
    put_integer(w, head.subjects);
    put_key(w, "ratings");
    put_integer(w, intervals.ratings);
    put_key(w, "most_ratings");
    put_integer(w, head.most_ratings);
    put_key(w, "warnings");
    open_array(w);
    for (const std::string& warning : head.warnings) put_string(w, "Warning: " + warning);
    close_array(w);
    put_key(w, "level");
    put_shortest(w, intervals.level);
    put_key(w, "df");
    put_integer(w, intervals.df);
    put_bootstrap_settings(w, extra.bootstrap);

    put_key(w, "category");
    open_array(w);
    for (std::size_t j = 0; j < k; ++j) {
        open_object(w);
        put_key(w, "number");
        put_integer(w, static_cast<long long>(j) + 1);
        // A category without a label has no "label" member at all, so a reader has to fall back on
        // "number".
        if (j < head.labels.size()) {
            put_key(w, "label");
            put_string(w, head.labels[j]);
        }
        put_key(w, "ratings");
        put_integer(w, intervals.category_ratings[j]);
        put_figure(w, "proportion", figures, figures.proportion[j]);
        put_test(w, figures, figures.category[j]);
        // "kappa" above and "estimate" here come from separate computations. In a single-precision
        // run the first holds a float's digits and the second a double's, so their last digits can
        // differ.
        put_value(w, "estimate", intervals.category[j]);
        put_interval(w, intervals.category[j]);
        put_bootstrap(w, category_bootstrap(extra, j));
        put_benchmark(w, extra.bands, extra.bands != nullptr ? &extra.bands->category[j] : nullptr);
        close_object(w);
    }
    close_array(w);

    put_key(w, "overall");
    open_object(w);
    put_key(w, "po");
    // Po is a double in both runs: never stored as a float.
    if (figures.single_precision) {
        put_shortest(w, figures.po);
    } else {
        put_double10(w, figures.po);
    }
    put_figure(w, "pe", figures, figures.pe);
    put_test(w, figures, figures.overall);
    put_value(w, "estimate", intervals[bootstrap_estimate::overall]);
    put_interval(w, intervals[bootstrap_estimate::overall]);
    put_bootstrap(w, overall_bootstrap(extra));
    // This relies on the overall kappa being the first row of `estimate_list`. With another row in
    // front, that row's bands would appear under "overall".
    put_benchmark(w, extra.bands, listed_bands(extra, estimate_list.front()));  // the overall kappa's row
    close_object(w);

    put_coefficients(w, intervals, extra);
    close_object(w);
    w.text.push_back('\n');
    // `w.text` is a member of a local, which a plain return would copy; the move hands over the
    // buffer.
    return std::move(w.text);
}

// The object for a run that failed. It opens with "status" like the results do, so a reader can
// test that member first and then expect either the figures or "message".
std::string error_json(const json_names& names, std::string_view message) {
    json_writer w;
    open_object(w);
    put_key(w, "status");
    put_string(w, "error");
    put_names(w, names);
    put_key(w, "message");
    put_string(w, message);
    close_object(w);
    w.text.push_back('\n');
    return std::move(w.text);
}

// The JSON file's name: a final ".out" is replaced, any other ending is kept. "run.out" gives
// "run.json" and "run.txt" gives "run.txt.json"; case counts, so "RUN.OUT" gives "RUN.OUT.json".
std::string json_name_for(std::string_view report_name) {
    std::string name(report_name);
    if (name.ends_with(".out")) name.resize(name.size() - 4);
    name += ".json";
    return name;
}
