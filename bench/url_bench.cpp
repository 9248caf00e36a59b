// URL parsing speed: ns per URL on the web-platform-tests inputs and on the
// generated list of realistic URLs (tools/gen_bench_urls.py).
//
// The list is read from the file named by MIRODEL_BENCH_URLS (a JSON array of
// strings); bench/url_compare.sh writes it and runs Node's URL on the same
// file. Without it, the list benchmark generates the list itself with python3.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/url.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Case {
    std::string input;
    std::optional<std::string> base;
};

const std::vector<Case>& wpt_cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        const auto json = nlohmann::json::parse(
            read_file(MIRODEL_SOURCE_DIR "/tests/conformance/data/wpt/urltestdata.json"), nullptr, false);
        if (json.is_discarded()) return out;
        for (const auto& c : json) {
            if (!c.is_object()) continue;
            Case k{c["input"].get<std::string>(), std::nullopt};
            if (c.contains("base") && c["base"].is_string()) k.base = c["base"].get<std::string>();
            out.push_back(std::move(k));
        }
        return out;
    }();
    return cases;
}

const std::vector<std::string>& generated_urls() {
    static const std::vector<std::string> urls = [] {
        std::vector<std::string> out;
        std::string path;
        if (const char* env = std::getenv("MIRODEL_BENCH_URLS")) {
            path = env;
        } else {
            path = "url_bench_list.json";
            const std::string command = "python3 " MIRODEL_SOURCE_DIR "/tools/gen_bench_urls.py > " + path;
            if (std::system(command.c_str()) != 0) return out;
        }
        const auto json = nlohmann::json::parse(read_file(path), nullptr, false);
        if (json.is_discarded() || !json.is_array()) return out;
        for (const auto& s : json) out.push_back(s.get<std::string>());
        return out;
    }();
    return urls;
}

// Every wpt case, with its base given as a string (parsed each time, as
// new URL(input, base) does).
void BM_ParseWpt(benchmark::State& state) {
    const auto& cases = wpt_cases();
    if (cases.empty()) {
        state.SkipWithError("cannot read urltestdata.json");
        return;
    }
    for (auto _ : state) {
        for (const auto& c : cases) {
            auto url =
                c.base ? shell::url::parse(c.input, std::string_view(*c.base)) : shell::url::parse(c.input);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cases.size()));
    state.counters["ns_per_url"] =
        benchmark::Counter(static_cast<double>(state.iterations() * cases.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseWpt);

void BM_ParseGenerated(benchmark::State& state) {
    const auto& urls = generated_urls();
    if (urls.empty()) {
        state.SkipWithError("no URL list (set MIRODEL_BENCH_URLS or install python3)");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& u : urls) bytes += u.size();
    for (auto _ : state) {
        for (const auto& u : urls) {
            auto url = shell::url::parse(u);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["ns_per_url"] =
        benchmark::Counter(static_cast<double>(state.iterations() * urls.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseGenerated);

}  // namespace
