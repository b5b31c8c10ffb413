// SPDX-License-Identifier: Apache-2.0
// The coverage of the 95% intervals (linearized, bootstrap percentile,
// bootstrap BCa) of six coefficients on tables simulated from the
// latent-class model of latent_class.h, over 48 settings; see README.md.
//
//   agreon_coverage [--replications R] [--bootstrap B] [--threads T]
//                   [--seed S] [--truth-subjects N]
//
// Every replication of every setting is one task, drawn from its own
// stream, so that the results do not depend on the threads.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "latent_class.h"
#include "stats/agreement_intervals.h"
#include "stats/bootstrap.h"
#include "stats/interval_record.h"
#include "stats/resampling.h"

namespace {

constexpr double level = 95;
constexpr int required_percent = 93;  // the coverage the smallest sufficient count asks of the rarest kappa

struct options {
    std::int64_t replications = 1000;
    int bootstrap = 1000;
    int threads = 0;  // 0: one per hardware thread
    std::uint64_t seed = 20240611;
    std::int64_t truth_subjects = 1000000;
};

struct setting {
    int number = 0;  // 1-based
    std::int64_t subjects = 0;
    latent_class_model model;
    std::uint64_t seed = 0;
};

enum coefficient : std::size_t { pooled, rarest, ac1, brennan_prediger, alpha, identified, n_coefficients };
enum method : std::size_t { linearized, percentile, bca, n_methods };

constexpr std::array<const char*, n_coefficients> coefficient_names = {
    "pooled kappa", "rarest kappa", "Gwet AC1", "Brennan-Pred", "Kripp alpha", "Conger kappa"};

enum class outcome : std::uint8_t { missing, misses, covers };

struct replication_result {
    std::int64_t kept = 0;
    std::int64_t rating_last = 0;
    std::array<std::array<outcome, n_methods>, n_coefficients> outcomes{};
};

std::vector<setting> all_settings(std::uint64_t base_seed) {
    std::vector<setting> out;
    const std::vector<std::vector<double>> shares = {{0.7, 0.3}, {0.4, 0.3, 0.2, 0.1}};
    int number = 0;
    for (const std::vector<double>& p : shares) {
        for (int raters : {3, 6}) {
            for (double a : {0.5, 0.8}) {
                for (double m : {0.0, 0.4}) {
                    for (std::int64_t n : {20, 50, 200}) {
                        setting s;
                        s.number = ++number;
                        s.subjects = n;
                        s.model = {p, raters, a, m};
                        splitmix64 sm{base_seed + static_cast<std::uint64_t>(s.number)};
                        s.seed = sm.next();
                        out.push_back(s);
                    }
                }
            }
        }
    }
    return out;
}

// The limits of the six coefficients, in the order of `coefficient`.
std::array<double, n_coefficients> true_values(const latent_class_model& model) {
    const model_limits l = limits_of(model);
    return {l.pooled_kappa, l.category_kappa.back(), l.gwet_ac1, l.brennan_prediger, l.krippendorff_alpha,
            l.identified_raters};
}

// The places of the six coefficients among recorded_estimates' values.
std::array<std::size_t, n_coefficients> estimate_places(int q, int raters) {
    return {estimate_index(q, bootstrap_estimate::overall), static_cast<std::size_t>(q - 1),
            estimate_index(q, bootstrap_estimate::gwet_ac1), estimate_index(q, bootstrap_estimate::brennan_prediger),
            estimate_index(q, bootstrap_estimate::krippendorff_alpha),
            estimate_index(q, raters == 2 ? bootstrap_estimate::cohen : bootstrap_estimate::conger)};
}

outcome judged(bool present, double lower, double upper, double truth) {
    if (!present) return outcome::missing;
    return lower <= truth && truth <= upper ? outcome::covers : outcome::misses;
}

replication_result run_replication(const setting& s, std::int64_t replication, int bootstrap,
                                   const std::array<double, n_coefficients>& truth) {
    xoshiro256ss g = replicate_stream(s.seed, static_cast<std::uint64_t>(replication));
    const simulated_table table = simulate_table(s.model, s.subjects, g);
    const std::uint64_t bootstrap_seed = g.next();

    replication_result out;
    out.kept = table.kept;
    out.rating_last = table.rating_last_category;
    if (table.kept == 0) return out;  // every interval missing

    const agreement_intervals full = table_intervals(table.counts, &table.raters, level);
    const std::vector<std::optional<double>> values = recorded_estimates(full);
    const bootstrap_results boot = subject_bootstrap(table.counts, &table.raters, full, {bootstrap, bootstrap_seed, level});

    const bool two = s.model.raters == 2;
    const std::array<const estimate*, n_coefficients> linear = {
        &full[bootstrap_estimate::overall], &full.category.back(), &full[bootstrap_estimate::gwet_ac1],
        &full[bootstrap_estimate::brennan_prediger], &full[bootstrap_estimate::krippendorff_alpha],
        two ? &full[bootstrap_estimate::cohen] : &full[bootstrap_estimate::conger]};
    const std::array<const bootstrap_intervals*, n_coefficients> resampled = {
        &boot[bootstrap_estimate::overall], &boot.category.back(), &boot[bootstrap_estimate::gwet_ac1],
        &boot[bootstrap_estimate::brennan_prediger], &boot[bootstrap_estimate::krippendorff_alpha],
        two ? &boot[bootstrap_estimate::cohen] : &boot[bootstrap_estimate::conger]};
    const std::array<std::size_t, n_coefficients> places = estimate_places(model_categories(s.model), s.model.raters);
    for (std::size_t c = 0; c < n_coefficients; ++c) {
        // A linearized interval counts where the estimate itself is defined
        // (not, say, the kappa of a category that holds every rating).
        const estimate& e = *linear[c];
        out.outcomes[c][linearized] = judged(values[places[c]].has_value() && e.has_se, e.lower, e.upper, truth[c]);
        const bootstrap_intervals& b = *resampled[c];
        out.outcomes[c][percentile] = judged(b.has_percentile, b.percentile_lower, b.percentile_upper, truth[c]);
        out.outcomes[c][bca] = judged(b.has_bca, b.bca_lower, b.bca_upper, truth[c]);
    }
    return out;
}

// The six estimates on one table of `subjects` subjects, the check of the limits.
std::array<std::optional<double>, n_coefficients> large_table_estimates(const setting& s, std::int64_t subjects) {
    xoshiro256ss g = replicate_stream(s.seed, std::uint64_t{1} << 63);
    const simulated_table table = simulate_table(s.model, subjects, g);
    const std::vector<std::optional<double>> values =
        recorded_estimates(table_intervals(table.counts, &table.raters, level));
    const std::array<std::size_t, n_coefficients> places = estimate_places(model_categories(s.model), s.model.raters);
    std::array<std::optional<double>, n_coefficients> out;
    for (std::size_t c = 0; c < n_coefficients; ++c) out[c] = values[places[c]];
    return out;
}

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr,
                 "agreon_coverage: %s\n"
                 "usage: agreon_coverage [--replications R] [--bootstrap B] [--threads T] [--seed S] "
                 "[--truth-subjects N]\n",
                 message);
    std::exit(2);
}

std::int64_t whole_number(const char* text, std::int64_t least, std::int64_t most) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < least || v > most) usage("bad number");
    return v;
}

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") usage("the coverage benchmark");
        if (i + 1 >= argc) usage("an option lacks its value");
        const char* value = argv[++i];
        if (arg == "--replications") {
            o.replications = whole_number(value, 1, 100000000);
        } else if (arg == "--bootstrap") {
            o.bootstrap = static_cast<int>(whole_number(value, 1, 1000000));
        } else if (arg == "--threads") {
            o.threads = static_cast<int>(whole_number(value, 1, 1024));
        } else if (arg == "--seed") {
            o.seed = static_cast<std::uint64_t>(whole_number(value, 0, std::numeric_limits<std::int64_t>::max()));
        } else if (arg == "--truth-subjects") {
            o.truth_subjects = whole_number(value, 0, 100000000);
        } else {
            usage("unknown option");
        }
    }
    return o;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string format(const char* fmt, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// The two lines of a table's head, without the spaces that end the first.
void print_head(std::string first, const std::string& second) {
    first.erase(first.find_last_not_of(' ') + 1);
    std::printf("%s\n%s\n", first.c_str(), second.c_str());
}

std::string setting_columns(const setting& s) {
    return format("%3d %4lld %2d %2d %4.2f %4.2f", s.number, static_cast<long long>(s.subjects), s.model.raters,
                  model_categories(s.model), s.model.accuracy, s.model.missing);
}

}  // namespace

int main(int argc, char** argv) {
    const options opt = parse(argc, argv);
    const std::vector<setting> settings = all_settings(opt.seed);
    const std::size_t n_settings = settings.size();
    const std::size_t reps = static_cast<std::size_t>(opt.replications);
    const int threads = opt.threads > 0 ? opt.threads : std::max(1u, std::thread::hardware_concurrency());

    std::vector<std::array<double, n_coefficients>> truth(n_settings);
    for (std::size_t i = 0; i < n_settings; ++i) truth[i] = true_values(settings[i].model);

    // The tasks: each setting's large table, then the replications, the
    // largest tables first so that the last tasks are short.
    struct task {
        std::size_t setting;
        std::int64_t replication;  // -1: the large table
    };
    std::vector<task> tasks;
    if (opt.truth_subjects > 0) {
        for (std::size_t i = 0; i < n_settings; ++i) tasks.push_back({i, -1});
    }
    std::vector<std::size_t> by_size(n_settings);
    for (std::size_t i = 0; i < n_settings; ++i) by_size[i] = i;
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t x, std::size_t y) {
        return settings[x].subjects * settings[x].model.raters > settings[y].subjects * settings[y].model.raters;
    });
    for (std::size_t i : by_size) {
        for (std::size_t r = 0; r < reps; ++r) tasks.push_back({i, static_cast<std::int64_t>(r)});
    }

    std::vector<replication_result> results(n_settings * reps);
    std::vector<std::array<std::optional<double>, n_coefficients>> large(n_settings);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};

    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    const auto work = [&] {
        for (;;) {
            const std::size_t t = next.fetch_add(1);
            if (t >= tasks.size()) return;
            const task& k = tasks[t];
            try {
                if (k.replication < 0) {
                    large[k.setting] = large_table_estimates(settings[k.setting], opt.truth_subjects);
                } else {
                    results[k.setting * reps + static_cast<std::size_t>(k.replication)] =
                        run_replication(settings[k.setting], k.replication, opt.bootstrap, truth[k.setting]);
                }
            } catch (...) {
                std::lock_guard<std::mutex> hold(failure_lock);
                if (!failure) failure = std::current_exception();
                failed.store(true);
                next.store(tasks.size());
                return;
            }
            done.fetch_add(1);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::size_t last_shown = 0;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::size_t d = done.load();
        if (d >= tasks.size() || failed.load()) break;
        if (d * 20 / tasks.size() > last_shown) {
            last_shown = d * 20 / tasks.size();
            std::fprintf(stderr, "agreon_coverage: %zu of %zu tasks\n", d, tasks.size());
        }
    }
    for (std::thread& t : pool) t.join();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "agreon_coverage: failed: %s\n", e.what());
        }
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu = cpu_seconds() - cpu_start;

    // The sums of each setting, in whole numbers.
    struct setting_sums {
        std::int64_t kept = 0;
        std::int64_t rating_last = 0;
        std::array<std::array<std::int64_t, n_methods>, n_coefficients> covered{};
        std::array<std::array<std::int64_t, n_methods>, n_coefficients> missing{};
    };
    std::vector<setting_sums> sums(n_settings);
    for (std::size_t i = 0; i < n_settings; ++i) {
        for (std::size_t r = 0; r < reps; ++r) {
            const replication_result& x = results[i * reps + r];
            sums[i].kept += x.kept;
            sums[i].rating_last += x.rating_last;
            for (std::size_t c = 0; c < n_coefficients; ++c) {
                for (std::size_t m = 0; m < n_methods; ++m) {
                    sums[i].covered[c][m] += x.outcomes[c][m] == outcome::covers;
                    sums[i].missing[c][m] += x.outcomes[c][m] == outcome::missing;
                }
            }
        }
    }
    const double r_count = static_cast<double>(reps);

    std::printf(
        "Coverage of 95%% intervals under the latent-class model\n"
        "\n"
        "Model: each subject's true category drawn from the shares p; each rater reports it with\n"
        "probability a, otherwise a category drawn uniformly from all q categories (the true one\n"
        "included); each rating missing independently with probability m. N subjects are generated\n"
        "per table and those left with no rating are dropped (kept = their mean number).\n"
        "q = 2: p = (.7, .3); q = 4: p = (.4, .3, .2, .1). The rarest category is the last one.\n"
        "\n"
        "R = %lld replications per setting, B = %d bootstrap replicates (subject bootstrap of the\n"
        "rows of ratings by rater), level 95%%. Seeds: setting s has the seed mix(%llu + s) (the first\n"
        "output of SplitMix64 seeded with %llu + s); replication r's table is drawn from\n"
        "replicate_stream(seed, r), whose next output is that replication's bootstrap seed.\n"
        "\n"
        "True values: closed form, the limits of the estimators under the model (latent_class.h):\n"
        "pi_j = a p_j + (1 - a)/q, P_jj = sum_c p_c (a[j=c] + (1-a)/q)^2, P_o = sum_j P_jj;\n"
        "pooled kappa = Krippendorff alpha = Conger kappa = (P_o - sum pi_j^2)/(1 - sum pi_j^2);\n"
        "rarest kappa = (P_qq - pi_q^2)/(pi_q (1 - pi_q)); AC1 = (P_o - pe)/(1 - pe) with\n"
        "pe = sum pi_j (1 - pi_j)/(q - 1); Brennan-Prediger = (P_o - 1/q)/(1 - 1/q).\n"
        "The last table checks them against the estimates on one table of %lld subjects per setting.\n"
        "\n"
        "An interval covers when lower <= true value <= upper; a missing interval counts as not covering.\n"
        "With R replications a true coverage of 0.95 is seen with a standard error of %.4f.\n",
        static_cast<long long>(opt.replications), opt.bootstrap, static_cast<unsigned long long>(opt.seed),
        static_cast<unsigned long long>(opt.seed), static_cast<long long>(opt.truth_subjects),
        std::sqrt(0.95 * 0.05 / static_cast<double>(opt.replications)));

    const char* setting_head = "set    N  r  q    a    m";
    std::printf(
        "\n"
        "Coverage. set: setting; N: subjects generated; r: raters; q: categories; a: accuracy; m: missing share;\n"
        "kept: mean subjects kept; rare: mean subjects with at least one rating in the rarest category;\n"
        "then for each coefficient the share of the R intervals covering the true value:\n"
        "lin = linearized (t interval of the interval section), pct = bootstrap percentile, bca = bootstrap BCa.\n\n");
    std::string head1 = format("%-24s %6s %6s", "", "", "");
    std::string head2 = format("%-24s %6s %6s", setting_head, "kept", "rare");
    for (std::size_t c = 0; c < n_coefficients; ++c) {
        head1 += format(" | %-17s", coefficient_names[c]);
        head2 += format(" | %5s %5s %5s", "lin", "pct", "bca");
    }
    print_head(head1, head2);
    for (std::size_t i = 0; i < n_settings; ++i) {
        std::string line = setting_columns(settings[i]);
        line += format(" %6.2f %6.2f", static_cast<double>(sums[i].kept) / r_count,
                       static_cast<double>(sums[i].rating_last) / r_count);
        for (std::size_t c = 0; c < n_coefficients; ++c) {
            line += " |";
            for (std::size_t m = 0; m < n_methods; ++m) {
                line += format(" %5.3f", static_cast<double>(sums[i].covered[c][m]) / r_count);
            }
        }
        std::printf("%s\n", line.c_str());
    }

    std::printf("\nMissing intervals (of R) per coefficient and method (lin, pct, bca), same settings.\n\n");
    head1 = format("%-24s", "");
    head2 = format("%-24s", setting_head);
    for (std::size_t c = 0; c < n_coefficients; ++c) {
        head1 += format(" | %-17s", coefficient_names[c]);
        head2 += format(" | %5s %5s %5s", "lin", "pct", "bca");
    }
    print_head(head1, head2);
    for (std::size_t i = 0; i < n_settings; ++i) {
        std::string line = setting_columns(settings[i]);
        for (std::size_t c = 0; c < n_coefficients; ++c) {
            line += " |";
            for (std::size_t m = 0; m < n_methods; ++m) {
                line += format(" %5lld", static_cast<long long>(sums[i].missing[c][m]));
            }
        }
        std::printf("%s\n", line.c_str());
    }

    std::printf(
        "\nTrue values (closed form; they depend on q and a only), and the estimate on one table of\n"
        "%lld subjects less the true value (blank: undefined or not computed).\n\n",
        static_cast<long long>(opt.truth_subjects));
    head1 = format("%-24s", "");
    head2 = format("%-24s", setting_head);
    for (std::size_t c = 0; c < n_coefficients; ++c) {
        head1 += format(" | %-16s", coefficient_names[c]);
        head2 += format(" | %7s %8s", "true", "large-t");
    }
    print_head(head1, head2);
    for (std::size_t i = 0; i < n_settings; ++i) {
        std::string line = setting_columns(settings[i]);
        for (std::size_t c = 0; c < n_coefficients; ++c) {
            line += format(" | %7.4f", truth[i][c]);
            line += large[i][c] ? format(" %+8.4f", *large[i][c] - truth[i][c]) : format(" %8s", "");
        }
        std::printf("%s\n", line.c_str());
    }

    // The smallest sufficient count of the rarest category's linearized interval.
    std::vector<coverage_point> points;
    for (std::size_t i = 0; i < n_settings; ++i) {
        points.push_back({static_cast<double>(sums[i].rating_last) / r_count, sums[i].covered[rarest][linearized],
                          static_cast<std::int64_t>(reps)});
    }
    const std::optional<double> s = smallest_sufficient_count(points, required_percent);
    std::printf(
        "\nS, the rarest category's linearized interval: the smallest s among the settings' mean counts\n"
        "'rare' such that every setting whose mean count is s or more covers in at least %d%% of its R\n"
        "replications (covered x 100 >= %d x R; a missing interval does not cover).\n",
        required_percent, required_percent);
    if (s) {
        std::printf("S = %.2f\n", *s);
    } else {
        std::printf("S: none (the setting of the largest mean count falls short)\n");
    }
    std::vector<std::size_t> short_of;
    for (std::size_t i = 0; i < n_settings; ++i) {
        if (!covers_at_least(points[i], required_percent)) short_of.push_back(i);
    }
    std::sort(short_of.begin(), short_of.end(),
              [&](std::size_t x, std::size_t y) { return points[x].mean_count > points[y].mean_count; });
    std::printf("Settings below %d%%, by mean count:", required_percent);
    if (short_of.empty()) std::printf(" none");
    for (std::size_t i : short_of) {
        std::printf(" %d (rare %.2f, lin %.3f);", settings[i].number, points[i].mean_count,
                    static_cast<double>(points[i].covered) / r_count);
    }
    std::printf("\n\nWall time %.1f s, CPU time %.1f s (%d threads).\n", wall, cpu, threads);
    return 0;
}
