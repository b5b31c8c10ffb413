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

// The options: the import's settings, which --import's options give (and
// --direct and --per-rater, which the analysis reads too), and the rest.
struct command_options : import_options {
    bool help = false;
    bool version = false;
    std::optional<std::string> data_file;   // the first argument that is not an option

    // --import and the options that only go with it, beside the import's
    // settings.
    std::optional<std::string> import_file;  // RATINGS
    bool layout_given = false;               // --layout given
    bool long_option = false;                // --long given
    std::optional<std::string> output;       // --output DATAFILE
    std::optional<std::string> title;        // --title TEXT

    // The results beyond the classic report.
    bool intervals = false;                  // --ci: the report's section of confidence intervals
    bool json = false;                       // --json: the results as JSON beside the report
    double level = 95;                       // --level PERCENT, 50 to 99.9
    bool level_given = false;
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
