// SPDX-License-Identifier: Apache-2.0
// The command line: options beginning with "--", the data file, and the
// usage text that --help shows.
//
// Rules: an argument that begins with "--" is an option, up to an argument
// "--" that ends the options; the first other argument is the data file and
// further ones are ignored. "--opt VALUE" and "--opt=VALUE" are the same; a
// repeated option takes its last value (--missing collects its values);
// names are never abbreviated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_options.h"
#include "stats/benchmark_bands.h"
#include "stats/bootstrap.h"

// The numbers of resamples --bootstrap takes.
inline constexpr int min_bootstrap_replicates = 200;
inline constexpr int max_bootstrap_replicates = 100000;

struct command_options {
    bool help = false;
    bool version = false;
    std::optional<std::string> data_file;   // the first argument that is not an option

    // --import and the options that only go with it.
    std::optional<std::string> import_file;  // RATINGS
    std::optional<std::string> id_column;    // --id: a header name or a 1-based number
    table_layout layout = table_layout::wide;  // --layout, or --long
    bool layout_given = false;               // --layout given
    bool long_option = false;                // --long given
    std::optional<std::string> rater_column; // --rater: the long layout's rater column
    std::optional<std::string> label_column; // --label: the long layout's rating column
    std::optional<std::string> weight_column;  // --weight: the counts layout's subjects per row
    bool direct = false;                     // --direct: analyse the table without a data file
    bool header = false;                     // --header
    bool no_header = false;                  // --no-header
    std::optional<std::vector<std::string>> rater_columns;  // --rater-columns A,B,3
    char delimiter = 0;                      // --delimiter; 0: taken from the first line
    std::optional<std::vector<std::string>> missing;     // --missing, every value given
    std::optional<std::vector<std::string>> categories;  // --categories A,B,C
    std::optional<std::string> output;       // --output DATAFILE
    std::optional<std::string> title;        // --title TEXT

    // The results beyond the classic report.
    bool intervals = false;                  // --ci: the report's section of confidence intervals
    bool json = false;                       // --json: the results as JSON beside the report
    double level = 95;                       // --level PERCENT, 50 to 99.9
    bool level_given = false;
    bool per_rater = false;                  // --per-rater: the section of each rater's agreement
    benchmark_scale benchmark = benchmark_scale::none;  // --benchmark SCALE
    int bootstrap = 0;                       // --bootstrap B: the resamples of the subject bootstrap, 0 for none
    std::uint64_t seed = 1;                  // --seed N
    bool seed_given = false;

    // Empty, or the one-line message of a usage error (exit status 2).
    std::string usage_error;
};

// The subject bootstrap that --bootstrap, --seed and --level ask for, on a
// table of `n_categories` categories.
bootstrap_settings bootstrap_settings_of(const command_options& options, int n_categories);

// The import's settings that the options give.
import_options import_options_of(const command_options& options);

// Reads the arguments argv[1] to argv[argc - 1].
command_options parse_command_line(int argc, const char* const* argv);

// One option of the table the parser works from.
struct option_info {
    std::string_view name;        // with its "--"
    std::string_view value_name;  // empty for an option without a value
    std::string_view help;        // its line in the usage text
};

// Every option, in the order of the usage text.
std::vector<option_info> option_list();

// The usage text of --help, with "\n" line ends.
std::string usage_text();

// The line of --version, with its "\n".
std::string version_text();
