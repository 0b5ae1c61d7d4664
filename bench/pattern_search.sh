#!/usr/bin/env bash
# Measures the classifier's pattern search over every family's real layout: the automaton
# it runs against a plain find per wanted pattern, in the same evidence pass, and against the
# indexed name search identification uses; and the whole classifier against the plain chain
# of the tests. Time is the median of repeated runs (Google
# Benchmark); instructions are those of one call (callgrind), which the machine's load does not
# move. Prints a table.
#
#   bench/pattern_search.sh [build folder] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
repetitions=${2:-9}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWHICHMODEL_BUILD_TESTS=OFF -DWHICHMODEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target pattern_search_bench >"$build/pattern_search_build.log" 2>&1 ||
    { cat "$build/pattern_search_build.log"; exit 1; }
bin=$build/bin/pattern_search_bench
out=$build/pattern_search
rm -rf "$out" && mkdir -p "$out"

"$bin" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_format=json --benchmark_out="$out/time.json" \
    --benchmark_out_format=json >/dev/null

# Instructions of exactly one call of each measured step, four valgrinds at a time.
"$bin" --benchmark_list_tests=true >"$out/names.txt"
count() {
    local name=$1 out=$2 bin=$3 step
    case ${name%%/*} in
        automaton) step=automatonEvidenceOnce ;;
        plain) step=plainEvidenceOnce ;;
        namesearch) step=nameSearchEvidenceOnce ;;
        classifier) step=classifierOnce ;;
        identify) step=identifyOnce ;;
        chain) step=chainOnce ;;
    esac
    local file=$out/cg.${name//\//.}
    valgrind --tool=callgrind --callgrind-out-file="$file.out" --toggle-collect="*$step*" \
        "$bin" --benchmark_filter="^$name\$" --benchmark_min_time=0.000001 \
        --benchmark_format=json >"$file.json" 2>/dev/null
    local iterations total
    iterations=$(python3 -c "import json;print(json.load(open('$file.json'))['benchmarks'][0]['iterations'])")
    total=$(callgrind_annotate "$file.out" 2>/dev/null |
        awk '/PROGRAM TOTALS/ {gsub(",","",$1); print $1}')
    echo "$name $((total / iterations))" >"$file.txt"
}
export -f count
xargs -P 4 -I{} bash -c 'count "$@"' _ {} "$out" "$bin" <"$out/names.txt"
cat "$out"/cg.*.txt >"$out/instructions.txt"

python3 - "$out" "$repetitions" <<'PY'
import json, sys
out, repetitions = sys.argv[1], sys.argv[2]
runs = json.load(open(f"{out}/time.json"))["benchmarks"]
median = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
ins = {name: int(count) for name, count in (l.split() for l in open(f"{out}/instructions.txt"))}
families = [l.split("/", 1)[1].strip() for l in open(f"{out}/names.txt") if l.startswith("automaton/")]
print(f"Medians of {repetitions} runs in µs; instructions of one call (callgrind).\n")

def table(title, first, second, firstName, secondName):
    """One row per layout: the two steps in time and in instructions, and their ratios."""
    if title:
        print(f"\n{title}\n")
    print(f"| layout | {firstName} µs | {secondName} µs | {secondName} / {firstName} "
          f"| {firstName} instructions | {secondName} instructions | {secondName} / {firstName} |")
    print("|---|---|---|---|---|---|---|")
    for f in families:
        a, b = f"{first}/{f}", f"{second}/{f}"
        print(f"| {f} | {median[a]:.1f} | {median[b]:.1f} | {median[b] / median[a]:.2f} "
              f"| {ins[a]:,} | {ins[b]:,} | {ins[b] / ins[a]:.2f} |")

table("", "automaton", "plain", "automaton", "plain")
table("The detector's evidence from the indexed name search identification uses, built for "
      "the file and asked each pattern:", "automaton", "namesearch", "automaton", "name search")
table("Identification's questions (kind, family and component rows: some 75 to 120 distinct "
      "pieces of a file's names, with the first name holding each), through the indexed name "
      "search, beside one pass of the automaton, which holds 32 patterns:",
      "automaton", "identify", "automaton pass", "identify")
table("The whole classifier against the plain chain of the tests:", "classifier", "chain",
      "classifier", "plain chain")
PY
