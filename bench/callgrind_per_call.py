#!/usr/bin/env python3
"""Instructions of one call of a measured step, from callgrind: runs BENCH with one benchmark,
counting only inside the step's function (its name ends in "Once"), and divides the count by
the calls callgrind saw, so the benchmark library's own estimation runs do not count twice.

usage: callgrind_per_call.py BENCH OUT_DIR NAME:FUNCTION ...  (prints "NAME INSTRUCTIONS")"""
import re
import subprocess
import sys


def per_call(bench, out, name, function):
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                    f"--toggle-collect=*{function}*", bench, f"--benchmark_filter=^{name}$",
                    "--benchmark_min_time=0.2"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    names, calls, total, callee = {}, 0, 0, None
    for line in open(out):
        found = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
        if found:
            if found.group(3):
                names[found.group(2)] = found.group(3)
            callee = names[found.group(2)] if found.group(1) == "cfn" else None
            continue
        if line.startswith("calls=") and callee is not None:
            if re.search(rf"\b{function}\b", callee):
                calls += int(line.split()[0][len("calls="):])
            callee = None
        elif line.startswith(("summary:", "totals:")):
            total = int(line.split()[1])
    return total // max(calls, 1)


bench, out_dir = sys.argv[1], sys.argv[2]
for pair in sys.argv[3:]:
    name, function = pair.split(":")
    print(name, per_call(bench, f"{out_dir}/cg.out", name, function), flush=True)
