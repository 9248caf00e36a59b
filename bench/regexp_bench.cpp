// Matching speed of pathname components with regular expression groups: our
// backtracking matcher (RegexpMatcher) against std::regex, which matched
// these components before it, on the same translated expressions and the
// same pathnames. Each case first checks that both give the same groups.
// After the runs it prints, per case, std::regex's time over ours.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "url_pattern/canonicalize.h"
#include "url_pattern/component.h"
#include "url_pattern/regexp_matcher.h"
#include "url_pattern/regexp_translator.h"

namespace {

using shell::url_pattern::Captures;

// The name ends both benchmark names that main registers and is how print_ratios finds their times
// again, so it must be unique. A duplicate would overwrite the other case's time.
struct Case {
    const char* name;
    const char* pattern;
    std::vector<std::string> pathnames;  // matching and not matching
};

// Built on the first call and kept until exit, so main and print_ratios walk the same list in the
// same order.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"digits", "/users/:id(\\d+)/posts/:post(\\d+)",
         {"/users/12345/posts/678", "/users/12345/posts/x", "/users/1/posts/2", "/orders/1/posts/2"}},
        {"slug", "/blog/:slug([a-z0-9\\-]+)", {"/blog/a-long-article-title-2026", "/blog/Upper", "/blog/"}},
        {"alternation", "/:lang(en|fr|de|ja)/docs/:page([a-z]+)", {"/ja/docs/install", "/es/docs/install"}},
        {"rest", "/files/:path(.*)", {"/files/a/b/c/d/e/report.pdf", "/other/a"}},
        {"repeated group", "/:run((?:ab)+)c", {"/ababababababc", "/ababababababd"}},
    };
    return all;
}

// What one run needs for both matchers. The ours member is empty until compile has succeeded, and
// match_ours dereferences it unchecked, so nothing may match after compile has returned an error
// text.
struct Compiled {
    std::size_t groups = 0;
    std::optional<shell::url_pattern::RegexpMatcher> ours;
    std::regex standard;
};

// The component's translated expression compiled both ways, or an error text.
std::string compile(const Case& c, Compiled& out) {
    using namespace shell::url_pattern;
    auto component = Component::compile(c.pattern, canonicalize_pathname, k_pathname_options);
    if (!component) return component.error().message;
    auto translated = translate_regexp(component->regular_expression(), false);
    if (!translated) return translated.error().message;
    auto matcher = RegexpMatcher::compile(*translated, false);
    if (!matcher) return matcher.error().message;
    // Both matchers are asked for this many groups, counted from the component's names:
    // "/users/:id(\\d+)/posts/:post(\\d+)" names id and post, which makes 2.
    out.groups = component->group_names().size();
    out.ours.emplace(std::move(*matcher));
    // std::regex reports a bad expression by throwing; the text is returned instead, so that run
    // handles every failure in one way.
    try {
        out.standard = std::regex(*translated, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        return e.what();
    }
    return {};
}

// regex_search accepts a match anywhere in the input, so any tie to the start or end of the
// pathname has to come from the expression itself.
std::optional<Captures> match_standard(const Compiled& compiled, const std::string& input) {
    std::smatch match;
    if (!std::regex_search(input, match, compiled.standard)) return std::nullopt;
    Captures captures;
    // Group 0 is the whole match, so the named groups start at 1. A group that took no part
    // becomes nullopt, which keeps it distinct from one that matched an empty text.
    for (std::size_t i = 1; i <= compiled.groups; ++i) {
        captures.push_back(match[i].matched ? std::optional<std::string>(match[i].str()) : std::nullopt);
    }
    return captures;
}

// The outer result says whether exec ran and the inner one whether the input matched. Either being
// empty gives nullopt, the form match_standard uses for no match.
std::optional<Captures> match_ours(const Compiled& compiled, const std::string& input) {
    auto result = compiled.ours->exec(input, compiled.groups);
    return result ? *result : std::nullopt;
}

// The matcher is chosen at compile time, so the timed loop carries no run-time choice. Compiling
// and the agreement check stay outside that loop.
template <bool Ours>
void run(benchmark::State& state, const Case& c) {
    Compiled compiled;
    if (const std::string problem = compile(c, compiled); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    // Agreement means the same verdict and the same groups: "/users/12345/posts/678" must give
    // 12345 and 678 from both, and "/users/12345/posts/x" nullopt from both.
    for (const std::string& input : c.pathnames) {
        if (match_ours(compiled, input) != match_standard(compiled, input)) {
            state.SkipWithError(("the matchers disagree on " + input).c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (const std::string& input : c.pathnames) {
            auto result = Ours ? match_ours(compiled, input) : match_standard(compiled, input);
            benchmark::DoNotOptimize(result);
        }
    }
    // One iteration covers the whole list, four pathnames for "digits", so the item rate counts
    // pathnames rather than iterations.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.pathnames.size()));
}

// Keeps each run's time per iteration so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Failed runs and aggregates such as means are left out of the map. A repeated run overwrites
    // the earlier time under its name, so the last one stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Above 1 means ours is faster: 300 ns against 100 ns prints 3.00. A case is left out when
    // either time is absent, as after a filter or a skipped run, or when ours is not positive,
    // which also avoids dividing by zero.
    void print_ratios() const {
        std::printf("\n%-16s %s\n", "case", "std::regex time / ours");
        for (const Case& c : cases()) {
            const auto ours = m_times.find(std::string("ours/") + c.name);
            const auto standard = m_times.find(std::string("std::regex/") + c.name);
            if (ours == m_times.end() || standard == m_times.end() || ours->second <= 0) continue;
            std::printf("%-16s %.2f\n", c.name, standard->second / ours->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

// Cases are registered before the run so that the library's filter can pick among them, and the
// ratios come last because the reporter fills its map during the run.
int main(int argc, char** argv) {
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), run<true>, c);
        benchmark::RegisterBenchmark((std::string("std::regex/") + c.name).c_str(), run<false>, c);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
