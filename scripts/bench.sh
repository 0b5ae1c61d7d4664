#!/usr/bin/env bash
# Builds in Release and measures: one detection against the floors it cannot beat (the JSON
# library's lexer alone, a plain read of the bytes, a minimal GGUF walk, and that walk keeping
# the sorted names the record carries), in time and in instructions (callgrind), the peak
# memory of the largest headers against the bytes the record itself holds, and whichmodel over
# a folder of 1,000 SDXL headers against the same job in Python, and the bytes and requests a
# remote header takes. Prints tables.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
whichmodel_install_deps libbenchmark-dev valgrind python3

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWHICHMODEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
bin=$build/bin
out=$build/results
rm -rf "$out" && mkdir -p "$out"

"$bin/detector_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$out/bench.json" --benchmark_out_format=json \
    >/dev/null 2>"$out/bench.err"

# Instructions of exactly one call of each measured step.
for pair in detect/sdxl_checkpoint:detectOnce saxFloor/sdxl_checkpoint:saxFloorOnce \
            detect/flux_diffusion_model:detectOnce saxFloor/flux_diffusion_model:saxFloorOnce \
            detect/qwen_image_gguf:detectOnce ggufFloor/qwen_image_gguf:ggufFloorOnce \
            recordFloor/qwen_image_gguf:recordFloorOnce \
            detect/llm_gguf:detectOnce ggufFloor/llm_gguf:ggufFloorOnce; do
    name=${pair%%:*}
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" --toggle-collect="*${pair##*:}*" \
        "$bin/detector_bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.000001 \
        --benchmark_format=json >"$out/cg.json" 2>/dev/null
    iterations=$(python3 -c "import json;print(json.load(open('$out/cg.json'))['benchmarks'][0]['iterations'])")
    total=$(callgrind_annotate "$out/cg.out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",","",$1); print $1}')
    echo "$name $((total / iterations))" >>"$out/instructions.txt"
done

"$bin/memory_bench" >"$out/memory.txt"
"$bin/remote_bench" >"$out/remote.md"

folder=$build/folder
rm -rf "$folder" && "$bin/make_bench_folder" "$folder" 1000
best() {  # best wall time of three runs, in seconds
    local best=
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        best=$(python3 -c "b='$best';t=$end-$start;print(t if not b else min(float(b),t))")
    done
    echo "$best"
}
cores=$(nproc)
echo "whichmodel_j1 $(best "$bin/whichmodel" -j 1 "$folder")" >>"$out/folder.txt"
echo "whichmodel_jall $(best "$bin/whichmodel" -j "$cores" "$folder")" >>"$out/folder.txt"
echo "python $(best python3 bench/python_equivalent.py "$folder")" >>"$out/folder.txt"

python3 - "$out" "$cores" <<'PY'
import json, sys
out, cores = sys.argv[1], sys.argv[2]
bench = {b["run_name"]: b for b in json.load(open(f"{out}/bench.json"))["benchmarks"]
         if b.get("aggregate_name") == "median"}
ins = dict(l.split() for l in open(f"{out}/instructions.txt"))
folder = {k: float(v) for k, v in (l.split() for l in open(f"{out}/folder.txt"))}
ms = lambda n: bench[n]["real_time"] / 1e6
print(f"Measured on {cores} cores. Medians of 5 runs; instructions of one call (callgrind).\n")
print("| what | median ms | floor | floor ms | time ratio | instructions | floor instructions | instruction ratio |")
print("|---|---|---|---|---|---|---|---|")
for case, floor in [("sdxl_checkpoint", "saxFloor"), ("flux_diffusion_model", "saxFloor"),
                    ("qwen_image_gguf", "ggufFloor"), ("llm_gguf", "ggufFloor")]:
    d, f = f"detect/{case}", f"{floor}/{case}"
    print(f"| detectModel, {case} | {ms(d):.3f} | {floor} | {ms(f):.3f} | {ms(d)/ms(f):.2f} "
          f"| {int(ins[d]):,} | {int(ins[f]):,} | {int(ins[d])/int(ins[f]):.2f} |")
for case in ["qwen_image_gguf"]:
    d, f = f"detect/{case}", f"recordFloor/{case}"
    print(f"| detectModel, {case} | {ms(d):.3f} | recordFloor | {ms(f):.3f} | {ms(d)/ms(f):.2f} "
          f"| {int(ins[d]):,} | {int(ins[f]):,} | {int(ins[d])/int(ins[f]):.2f} |")
    print(f"| recordFloor, {case} | {ms(f):.3f} | ggufFloor | {ms('ggufFloor/' + case):.3f} "
          f"| {ms(f)/ms('ggufFloor/' + case):.2f} | {int(ins[f]):,} "
          f"| {int(ins['ggufFloor/' + case]):,} | {int(ins[f])/int(ins['ggufFloor/' + case]):.2f} |")
for case in ["sdxl_checkpoint", "flux_diffusion_model"]:
    print(f"| plain read of the bytes, {case} | {ms('readBytes/' + case):.3f} | | | | | | |")
print("\n| whole folder, 1,000 SDXL headers | seconds | faster than Python |")
print("|---|---|---|")
for key, label in [("whichmodel_j1", "whichmodel -j 1"), ("whichmodel_jall", f"whichmodel -j {cores}"),
                   ("python", "Python (struct + json.loads + pattern walk)")]:
    print(f"| {label} | {folder[key]:.3f} | {folder['python']/folder[key]:.2f}x |")
print("\n| peak memory of one detection | header MB | peak MB | peak / header | record MB | record / header |")
print("|---|---|---|---|---|---|")
for line in open(f"{out}/memory.txt"):
    name, header, peak, record = line.split()
    header, peak, record = int(header), int(peak), int(record)
    print(f"| {name} | {header/1e6:.1f} | {peak/1e6:.1f} | {peak/header:.2f} | {record/1e6:.1f} "
          f"| {record/header:.2f} |")
print("\nBytes and requests of remote headers (loopback server):\n")
print(open(f"{out}/remote.md").read(), end="")
PY
