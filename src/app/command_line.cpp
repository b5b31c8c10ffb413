// SPDX-License-Identifier: Apache-2.0
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/words.h"

namespace {

// What an option does with its value ("" for an option without one); it
// sets `error` to the reason when the value is bad.
using option_action = void (*)(command_options& options, std::string_view value, std::string& error);

// One row of option_table. The parser, usage_text() and option_list() all read the same rows, so
// an option added there is parsed and listed together. An empty info.value_name marks an option
// that takes no value, and the parser then calls apply with "".
struct option_spec {
    option_info info;
    bool import_only;  // a usage error without --import
    option_action apply;
};

// Cuts spaces and tabs from both ends by narrowing the view, without a copy, so the result lives
// only as long as the caller's text. Text of blanks alone comes back empty.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Tells a 1-based column number from a header name. A leading zero is refused, which rules out 0
// as well as 007, and nine digits at most keep the number within a 32-bit int (999999999 is below
// 2147483647).
bool is_column_number(std::string_view text) {
    return !text.empty() && text.size() <= 9 && text.front() != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void set_delimiter(command_options& o, std::string_view value, std::string& error) {
    // The word is needed because a tab is awkward to type in a shell; a literal tab character also
    // passes, through the next branch. A quote and the line ends are refused since they already
    // have a meaning in a CSV table.
    if (value == "tab") {
        o.delimiter = '\t';
    } else if (value.size() == 1 && value[0] != '"' && value[0] != '\r' && value[0] != '\n') {
        o.delimiter = value[0];
    } else {
        error = "one character but a quote, or the word tab";
    }
}

// A list split on commas, each item trimmed: empty when an item is empty or
// repeated, with `error` naming it (`noun`: what an item is).
std::vector<std::string> comma_list(std::string_view value, std::string_view noun, std::string& error) {
    // Takes one item per turn up to the next comma: "a, b,c" gives a, then b with its blank
    // trimmed, then c. An empty value, "a,,b" and a trailing comma as in "a," all produce an empty
    // item and so an error.
    std::vector<std::string> items;
    for (;;) {
        const std::size_t comma = value.find(',');
        // Without a further comma the position is npos, and substr then takes all that is left,
        // the last item.
        const std::string_view item = trim_blanks(value.substr(0, comma));
        if (item.empty()) {
            error = "an empty " + std::string(noun);
            return {};
        }
        // Compared after trimming, so "a, a" counts as a repeat.
        if (std::find(items.begin(), items.end(), item) != items.end()) {
            error = "the " + std::string(noun) + " '" + std::string(item) + "' twice";
            return {};
        }
        items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return items;
}

void set_categories(command_options& o, std::string_view value, std::string& error) {
    std::vector<std::string> labels = comma_list(value, "category", error);
    // The list is stored only when comma_list() left error empty, so the caller has to pass in an
    // empty error.
    if (error.empty()) o.categories = std::move(labels);
}

void set_rater_columns(command_options& o, std::string_view value, std::string& error) {
    std::vector<std::string> columns = comma_list(value, "column", error);
    if (error.empty()) o.rater_columns = std::move(columns);
}

// A plain decimal number from 50 to 99.9, such as 95 or 97.5.
void set_level(command_options& o, std::string_view value, std::string& error) {
    double level = 0;
    // from_chars alone would also take a minus sign, "inf" or "nan"; allowing digits and dots only
    // keeps those out.
    const bool digits_only = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    const auto result = std::from_chars(value.data(), value.data() + value.size(), level, std::chars_format::fixed);
    // The end pointer must reach the end of the value: for "97.5.1" the number stops at the second
    // dot and the value is refused. The range tests are negated so that a level that compares
    // false with everything would fail too.
    if (!digits_only || result.ec != std::errc() || result.ptr != value.data() + value.size() || !(level >= 50) ||
        !(level <= 99.9)) {
        error = "a percentage from 50 to 99.9";
        return;
    }
    o.level = level;
    // Kept apart from the level itself, so that --level 95, which equals the default, is still
    // noticed when --ci and --json are both absent.
    o.level_given = true;
}

void set_benchmark(command_options& o, std::string_view value, std::string& error) {
    for (const benchmark_scale scale : {benchmark_scale::landis_koch, benchmark_scale::fleiss, benchmark_scale::altman}) {
        if (value == scale_name(scale)) {
            o.benchmark = scale;
            return;
        }
    }
    // Only the reason is set here; parse_command_line() puts the option and its value in front of
    // it.
    error = "landis-koch, fleiss or altman";
}

// A whole number of decimal digits from `low` to `high`.
bool whole_number(std::string_view value, std::uint64_t low, std::uint64_t high, std::uint64_t& number) {
    // The digit test refuses signs, blanks and decimal points before any conversion.
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
    // A number past 64 bits, such as 18446744073709551616, shows in ec and leaves number
    // unchanged, so ec is tested before the range.
    return result.ec == std::errc() && result.ptr == value.data() + value.size() && number >= low && number <= high;
}

void set_bootstrap(command_options& o, std::string_view value, std::string& error) {
    std::uint64_t replicates = 0;
    if (!whole_number(value, min_bootstrap_replicates, max_bootstrap_replicates, replicates)) {
        // The text spells out the limits that the check takes from the constants, as the usage
        // text does, so they have to change together.
        error = "a whole number from 200 to 100000";
        return;
    }
    // Other code takes a bootstrap above 0 to mean that the option was given, so the lower limit
    // must stay above 0.
    o.bootstrap = static_cast<int>(replicates);
}

void set_seed(command_options& o, std::string_view value, std::string& error) {
    std::uint64_t seed = 0;
    // Every 64-bit value is a valid seed, 0 included, so no seed value could stand for "not
    // given"; seed_given records that instead.
    if (!whole_number(value, 0, UINT64_MAX, seed)) {
        error = "a whole number from 0 to 18446744073709551615";
        return;
    }
    o.seed = seed;
    o.seed_given = true;
}

void set_layout(command_options& o, std::string_view value, std::string& error) {
    for (const table_layout layout : {table_layout::wide, table_layout::long_form, table_layout::counts,
                                      table_layout::crosstab}) {
        if (value == layout_name(layout)) {
            o.layout = layout;
            // Lets the parser tell an explicit --layout wide from the default, which it needs to
            // refuse --layout wide together with --long.
            o.layout_given = true;
            return;
        }
    }
    error = "wide, long, counts or crosstab";
}

// Sets `field` to a value that must not be empty.
void set_text(std::optional<std::string>& field, std::string_view value, std::string& error) {
    // Refuses forms such as --id= or --output "", so a field that is set holds at least one
    // character.
    if (value.empty()) {
        error = "an empty value";
    } else {
        field = std::string(value);
    }
}

// The options, in the order of the usage text. A new option is one more row.
const option_spec option_table[] = {
    {{"--import", "RATINGS", "read a CSV or TSV table of ratings, write the data file and run on it"},
     false,
     [](command_options& o, std::string_view v, std::string& e) { set_text(o.import_file, v, e); }},
    {{"--layout", "LAYOUT", "wide (a column per rater, default), long, counts or crosstab"},
     true,
     set_layout},
    {{"--long", "", "the same as --layout long: a row per rating (subject, rater, category)"},
     true,
     [](command_options& o, std::string_view, std::string&) { o.long_option = true; }},
    {{"--id", "COLUMN", "the subject-identifier column (header name or 1-based number), not a rater"},
     true,
     [](command_options& o, std::string_view v, std::string& e) { set_text(o.id_column, v, e); }},
    {{"--rater", "COLUMN", "the long layout's rater column (default: the second of three)"},
     true,
     [](command_options& o, std::string_view v, std::string& e) { set_text(o.rater_column, v, e); }},
    {{"--label", "COLUMN", "the long layout's rating column (default: the third of three)"},
     true,
     [](command_options& o, std::string_view v, std::string& e) { set_text(o.label_column, v, e); }},
    {{"--weight", "COLUMN", "the counts layout's column of how many subjects each row stands for"},
     true,
     [](command_options& o, std::string_view v, std::string& e) { set_text(o.weight_column, v, e); }},
    {{"--direct", "", "analyse the table itself without a data file (always past its limits)"},
     true,
     [](command_options& o, std::string_view, std::string&) { o.direct = true; }},
    {{"--header", "", "the first row holds column names (default: judged from the table)"},
     true,
     [](command_options& o, std::string_view, std::string&) { o.header = true; }},
    {{"--no-header", "", "the first row holds ratings, not column names"},
     true,
     [](command_options& o, std::string_view, std::string&) { o.no_header = true; }},
    {{"--rater-columns", "COLUMNS", "the rater columns, header names or numbers separated by commas"},
     true,
     set_rater_columns},
    {{"--delimiter", "CHAR", "the cell delimiter, one character or tab (default: from the first line)"},
     true,
     set_delimiter},
    {{"--missing", "TEXT", "a missing rating, repeatable (default NA, N/A, NaN and .; empty always)"},
     true,
     [](command_options& o, std::string_view v, std::string&) {
         // The first --missing creates the list and each later one adds to it, unlike most
         // options, where the last value wins. An empty text is accepted.
         if (!o.missing) o.missing.emplace();
         o.missing->emplace_back(v);
     }},
    {{"--categories", "A,B,...", "the categories in their order, unused ones too (default: as found)"},
     true,
     set_categories},
    {{"--output", "DATAFILE", "the data file to write (default: STEM.in beside RATINGS)"},
     true,
     [](command_options& o, std::string_view v, std::string& e) { set_text(o.output, v, e); }},
    {{"--title", "TEXT", "the title of the data file or direct report (default: the file name of RATINGS)"},
     true,
     [](command_options& o, std::string_view v, std::string&) { o.title = std::string(v); }},
    {{"--ci", "", "add confidence intervals and other coefficients (AC1, alpha, Cohen's kappa, ...)"},
     false,
     [](command_options& o, std::string_view, std::string&) { o.intervals = true; }},
    {{"--json", "", "also write the results as JSON, named like the report with .json"},
     false,
     [](command_options& o, std::string_view, std::string&) { o.json = true; }},
    {{"--level", "PERCENT", "the level of the intervals, 50 to 99.9 (default 95)"},
     false,
     set_level},
    {{"--per-rater", "", "with --ci or --json: each rater's agreement with the others, kappa of each pair"},
     false,
     [](command_options& o, std::string_view, std::string&) { o.per_rater = true; }},
    {{"--benchmark", "SCALE", "with --ci or --json: each coefficient's band, landis-koch, fleiss or altman"},
     false,
     set_benchmark},
    {{"--bootstrap", "B", "with --ci or --json: B resamples of the subjects, 200 to 100000, for bootstrap intervals"},
     false,
     set_bootstrap},
    {{"--seed", "N", "with --bootstrap: the seed of its resamples, a whole number (default 1)"},
     false,
     set_seed},
    {{"--help", "", "show this text and exit"},
     false,
     [](command_options& o, std::string_view, std::string&) { o.help = true; }},
    {{"--version", "", "show the version and exit"},
     false,
     [](command_options& o, std::string_view, std::string&) { o.version = true; }},
};

// A category of --categories that --missing names too, or nullptr.
const std::string* missing_category(const command_options& o) {
    // Only texts given with --missing are compared, not the default ones. The pointer returned
    // points into o.categories and holds only while that list is unchanged.
    if (!o.categories || !o.missing) return nullptr;
    for (const std::string& label : *o.categories) {
        if (std::find(o.missing->begin(), o.missing->end(), label) != o.missing->end()) return &label;
    }
    return nullptr;
}

// Builds the one form of every usage message, so the text passed in starts in lower case and has
// no full stop.
std::string usage_error(const std::string& what) { return "agreon: " + what + ", see 'agreon --help'"; }

}  // namespace

// Works in two steps: each argument is applied in the order given, then the combinations are
// checked once all are known, so the order of options doesn't matter to those checks. The first
// error found ends the parse with usage_error set and the other fields possibly half filled, so a
// caller has to look at usage_error before using them.
command_options parse_command_line(int argc, const char* const* argv) {
    command_options o;
    bool options_ended = false;
    std::vector<std::string_view> given;  // the options met, for the checks at the end
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // -h is --help, as most programs take it; after "--" it is a name.
        if (!options_ended && argument == "-h") {
            // Parsing goes on after this, so an unknown option later on the line is still an
            // error.
            o.help = true;
            continue;
        }
        // An argument with a single dash, such as -x, is a file name too. The first name is kept
        // and later ones are passed over.
        if (options_ended || !argument.starts_with("--")) {
            if (!o.data_file) o.data_file = std::string(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // Splits at the first equals sign only: --title=a=b gives the name --title and the value
        // a=b. Without one, the whole argument is the name.
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const option_spec* spec = nullptr;
        // A name must match in full; abbreviations are unknown options. The loop can run on after
        // a match because the names in the table are distinct.
        for (const option_spec& s : option_table) {
            if (s.info.name == name) spec = &s;
        }
        if (spec == nullptr) {
            o.usage_error = usage_error("unknown option " + quoted(name));
            return o;
        }
        std::string_view value;
        if (spec->info.value_name.empty()) {
            // Even an empty value, as in --ci=, is refused for an option that takes none.
            if (equals != std::string_view::npos) {
                o.usage_error = usage_error("option " + quoted(name) + " takes no value");
                return o;
            }
        } else if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
            // Takes the next argument as the value and steps over it, so the loop doesn't read it
            // again. A next argument that begins with -- is left as an option, so such a value has
            // to be written with an equals sign, as in --title=--draft.
            value = argv[++i];
        } else {
            o.usage_error = usage_error("option " + quoted(name) + " needs a value " +
                                        std::string(spec->info.value_name));
            return o;
        }
        // A fresh string for each option: an action reports failure only by leaving text in it.
        std::string reason;
        spec->apply(o, value, reason);
        if (!reason.empty()) {
            o.usage_error = usage_error("bad value " + quoted(value) + " for option " + quoted(name) + ": " + reason);
            return o;
        }
        // The name comes from the table, not from the argument, so the view stays valid and holds
        // no value part. The order is that of the command line.
        if (spec->import_only) given.push_back(spec->info.name);
    }
    // Help and version skip the checks below, so --help --level 90 shows the help instead of an
    // error.
    if (o.help || o.version) return o;
    if (o.level_given && !o.intervals && !o.json) {
        o.usage_error = usage_error("option '--level' goes only with --ci or --json");
        return o;
    }
    if (o.per_rater && !o.intervals && !o.json) {
        o.usage_error = usage_error("option '--per-rater' goes only with --ci or --json");
        return o;
    }
    if (o.benchmark != benchmark_scale::none && !o.intervals && !o.json) {
        o.usage_error = usage_error("option '--benchmark' goes only with --ci or --json");
        return o;
    }
    if (o.bootstrap > 0 && !o.intervals && !o.json) {
        o.usage_error = usage_error("option '--bootstrap' goes only with --ci or --json");
        return o;
    }
    // With a bootstrap set, the check above has already made sure of --ci or --json, so this one
    // need not ask for them again.
    if (o.seed_given && o.bootstrap == 0) {
        o.usage_error = usage_error("option '--seed' goes only with --bootstrap");
        return o;
    }
    if (!o.import_file) {
        // All checks from here on concern imports. Without one, the first import-only option on
        // the line is named, and the run is otherwise a classic one.
        if (!given.empty()) o.usage_error = usage_error("option " + quoted(given.front()) + " goes only with --import");
        return o;
    }
    // --long is turned into a layout only now, so it may stand before or after --layout, and
    // --long --layout long is accepted. From here on o.layout alone tells the layout.
    if (o.long_option) {
        if (o.layout_given && o.layout != table_layout::long_form) {
            o.usage_error = usage_error("option '--long' does not go with --layout " + std::string(layout_name(o.layout)));
            return o;
        }
        o.layout = table_layout::long_form;
    }
    const std::string layout = "--layout " + std::string(layout_name(o.layout));
    // The first condition that holds gives the message, so one error is reported even when several
    // apply.
    if (o.data_file) {
        o.usage_error = usage_error("--import reads RATINGS and takes no data file (" + quoted(*o.data_file) + ")");
    } else if (o.header && o.no_header) {
        o.usage_error = usage_error("options '--header' and '--no-header' do not go together");
    } else if (o.direct && o.output) {
        o.usage_error = usage_error("option '--output' does not go with --direct, which writes no data file");
    } else if (o.layout == table_layout::long_form && o.rater_columns) {
        // The next check would catch this case as well; this one comes first to give a message
        // that fits the long layout.
        o.usage_error = usage_error("option '--rater-columns' does not go with --long, whose second column names the rater");
    } else if (o.rater_columns && o.layout != table_layout::wide) {
        o.usage_error = usage_error("option '--rater-columns' does not go with " + layout + ", which has no rater columns");
    } else if (o.rater_column && o.layout != table_layout::long_form) {
        o.usage_error = usage_error("option '--rater' goes only with --layout long");
    } else if (o.label_column && o.layout != table_layout::long_form) {
        o.usage_error = usage_error("option '--label' goes only with --layout long");
    } else if (o.weight_column && o.layout != table_layout::counts) {
        o.usage_error = usage_error("option '--weight' goes only with --layout counts");
    } else if (o.id_column && o.layout == table_layout::crosstab) {
        o.usage_error = usage_error("option '--id' does not go with --layout crosstab, whose rows are categories");
    } else if (o.no_header && o.layout == table_layout::crosstab) {
        o.usage_error = usage_error("option '--no-header' does not go with --layout crosstab, whose first row names the categories");
    } else if (const std::string* both = missing_category(o)) {
        // A label in both lists would be a category and a missing rating at once.
        o.usage_error = usage_error("the category " + quoted(*both) + " is also given to --missing");
    } else if (o.no_header) {
        // Without a header row only numbers name columns.
        const std::pair<const std::optional<std::string>*, std::string_view> named[] = {
            {&o.id_column, "--id"}, {&o.rater_column, "--rater"}, {&o.label_column, "--label"},
            {&o.weight_column, "--weight"}};
        // The pairs hold pointers to the optional fields, so an option that was not given is
        // skipped. With --no-header, --id 2 passes and --id subject is refused.
        for (const auto& [value, name] : named) {
            if (*value && !is_column_number(**value)) {
                o.usage_error = usage_error("bad value " + quoted(**value) + " for option " + quoted(name) +
                                            ": without a header row only a column number");
                // Stops at the first bad column, so a later one doesn't overwrite the message.
                break;
            }
        }
    }
    return o;
}

// Gathers what subject_bootstrap() needs from the options. The last value asks for the figures of
// each category: two categories without --json give false, while three categories, or --json with
// two, give true.
bootstrap_settings bootstrap_settings_of(const command_options& options, int n_categories) {
    // The report shows each category's line for three categories or more
    // (interval_section.h), the JSON document always.
    return {options.bootstrap, options.seed, options.level, options.json || n_categories > 2};
}

// Gives the options in table order without their actions, for callers that need only the names and
// help texts.
std::vector<option_info> option_list() {
    std::vector<option_info> list;
    for (const option_spec& s : option_table) list.push_back(s.info);
    return list;
}

std::string usage_text() {
    // The synopsis is written by hand, so an option added to the table appears in the list below
    // by itself but here only when it is added to this text too.
    std::string text =
        "Usage: agreon [--ci] [--json] [--level PERCENT] [--per-rater] [--benchmark SCALE]\n"
        "              [--bootstrap B [--seed N]] [DATAFILE]\n"
        "       agreon --import RATINGS [--layout LAYOUT] [--direct] [OPTION]...\n"
        "       agreon --help | -h | --version\n"
        "\n"
        "Many-rater kappa agreement on nominal scales. The report goes beside the\n"
        "data file with .out for its extension; an import first writes the data file,\n"
        "or analyses a table past the data file's limits directly (STEM.out beside it).\n"
        "\n"
        "Options:\n";
    for (const option_spec& s : option_table) {
        std::string left = "  " + std::string(s.info.name);
        if (!s.info.value_name.empty()) left += " " + std::string(s.info.value_name);
        // Pads the left part to 24 characters, or to one blank past its end when it is longer. "
        // --id COLUMN" has 13 characters and is filled up to 24; "  --rater-columns COLUMNS" has
        // 25 and becomes 26, so its help text starts two places further right.
        left.resize(std::max<std::size_t>(left.size() + 1, 24), ' ');
        text += left + std::string(s.info.help) + "\n";
    }
    // The parser handles -- outside the table, so its line is written here by hand, with its
    // blanks matched to the 24-character column above.
    text +=
        "  --                    end of options: the next argument is the data file\n"
        "\n"
        "DATAFILE (default agreon.in): a TITLE line, TABLE, CATEGORIES, RATERS, SUBJECTS, a\n"
        "DATA line, then the data: TABLE 1 contingency, 2 counts, 3 codes or 4 patterns.\n"
        "RATINGS: wide, a row per subject and a column per rater; long, a row per rating;\n"
        "counts, a row per subject and a column per category holding its number of\n"
        "ratings; crosstab, the square table of two raters' categories.\n"
        "\n"
        "Every option, form and message: man agreon (docs/agreon.1 in the sources).\n";
    return text;
}

std::string version_text() { return "agreon 1.0\n"; }
