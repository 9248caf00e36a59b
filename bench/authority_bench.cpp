// One page request check: classification of the page address and the
// decision against the application's grant table, without dispatch. Each case
// runs with the page address already parsed, and with the origin text parsed
// inside the measured loop, as the bridge does for each request.

#include <benchmark/benchmark.h>

#include <string>

#include "build_settings.h"
#include "context/permissions.h"
#include "shell/authority.h"
#include "shell/url.h"

namespace {

struct Fixture {
    shell::Authority authority = mirodel::make_authority();
    shell::LocalOrigins local = [] {
        shell::LocalOrigins origins;
        if (auto frontend = shell::url::parse(mirodel::settings::k_service_url)) origins.frontend = std::move(*frontend);
        return origins;
    }();
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// The service's origin as an "Origin" header carries it: no path.
std::string service_origin() {
    std::string origin(mirodel::settings::k_service_url);
    origin.pop_back();
    return origin;
}

const nlohmann::json& no_arguments() {
    static const nlohmann::json args = nlohmann::json::object();
    return args;
}

// The name is split as the bridge splits it once per request.
bool check(const Fixture& f, std::string_view command, const shell::url::Url& page) {
    const shell::CommandRequest request{command, shell::split_command_name(command), "main", "main", page,
                                        shell::classify_page(page, f.local), no_arguments()};
    return f.authority.authorise(request).has_value();
}

void run_parsed(benchmark::State& state, std::string_view command, const std::string& origin, bool want) {
    const auto& f = fixture();
    auto page = shell::url::parse(origin);
    if (!page) {
        state.SkipWithError("the origin does not parse");
        return;
    }
    if (check(f, command, *page) != want) {
        state.SkipWithError("unexpected decision");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(check(f, command, *page));
}

void run_parsing(benchmark::State& state, std::string_view command, const std::string& origin, bool want) {
    const auto& f = fixture();
    auto first = shell::url::parse(origin);
    if (!first || check(f, command, *first) != want) {
        state.SkipWithError("unexpected decision");
        return;
    }
    for (auto _ : state) {
        auto page = shell::url::parse(origin);
        benchmark::DoNotOptimize(check(f, command, *page));
    }
}

// Granted: a service page asks for an app query.
void granted_parsed(benchmark::State& s) { run_parsed(s, "plugin:app|name", service_origin(), true); }
void granted_parsing(benchmark::State& s) { run_parsing(s, "plugin:app|name", service_origin(), true); }
// Refused: a service page asks for a command the table lacks.
void refused_parsed(benchmark::State& s) { run_parsed(s, "plugin:window|close", service_origin(), false); }
void refused_parsing(benchmark::State& s) { run_parsing(s, "plugin:window|close", service_origin(), false); }
// Remote: another origin asks for a granted command with only a local entry.
void remote_parsed(benchmark::State& s) { run_parsed(s, "plugin:window|title", "https://other.example.test", false); }
void remote_parsing(benchmark::State& s) { run_parsing(s, "plugin:window|title", "https://other.example.test", false); }
// Remote print: the remote entry's URL pattern is tested and fails.
void remote_print_parsed(benchmark::State& s) {
    run_parsed(s, "plugin:webview|print", "https://other.example.test", false);
}
void remote_print_parsing(benchmark::State& s) {
    run_parsing(s, "plugin:webview|print", "https://other.example.test", false);
}

}  // namespace

BENCHMARK(granted_parsed);
BENCHMARK(granted_parsing);
BENCHMARK(refused_parsed);
BENCHMARK(refused_parsing);
BENCHMARK(remote_parsed);
BENCHMARK(remote_parsing);
BENCHMARK(remote_print_parsed);
BENCHMARK(remote_print_parsing);
