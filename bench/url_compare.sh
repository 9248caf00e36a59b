#!/usr/bin/env bash
# Parses the same URLs with our parser (bench/url_bench.cpp) and with Node.js's
# built-in URL in one run, and prints ns per URL for each and their ratio.
# Usage: bench/url_compare.sh [BUILD_DIR]   (a build with -DMIRODEL_BUILD_BENCH=ON;
# the url_bench target is built if it is missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux-release}
if [[ ! -x $build/bench/url_bench ]]; then
  ninja -C "$build" url_bench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tools/gen_bench_urls.py" 10000 > "$work/urls.json"
wpt=$root/tests/conformance/data/wpt/urltestdata.json

MIRODEL_BENCH_URLS=$work/urls.json "$build/bench/url_bench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$work/ours.json" \
  --benchmark_out_format=json > /dev/null
node "$root/bench/url_node.js" "$work/urls.json" "$wpt" > "$work/node.txt"

python3 - "$work/ours.json" "$work/node.txt" "$(node --version)" <<'PY'
import json, sys
ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ours[b["run_name"]] = b["ns_per_url"] * 1e9
node = dict(line.split() for line in open(sys.argv[2]))
rows = [("generated list (10,000 URLs)", "BM_ParseGenerated", "generated"),
        ("web-platform-tests inputs", "BM_ParseWpt", "wpt")]
print(f"{'input':32} {'ours ns/URL':>12} {'Node ' + sys.argv[3] + ' ns/URL':>22} {'Node/ours':>10}")
for label, ours_name, node_name in rows:
    o, n = ours[ours_name], float(node[node_name])
    print(f"{label:32} {o:12.1f} {n:22.1f} {n / o:10.2f}")
PY
