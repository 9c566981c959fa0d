#!/bin/sh
# Two commands run in turn, RUNS pairs, on the given processors (taskset),
# their output thrown away: prints LABEL, the median seconds and peak MB of
# each, and the median time ratio A/B over each two pairs, so that a
# machine whose speed drifts weighs on both alike. The pairs run A then B,
# and B then A, in turn, and each ratio is of both commands' time in two
# pairs: on a machine where a process runs faster or slower for the one
# that ran just before it (fresh pages that one process hands out slowly
# and the next quickly), neither command always comes second.
#
#   sh bench/pairs.sh LABEL CPUS RUNS 'COMMAND A' 'COMMAND B'
#
# Each command is split into words as the shell splits them (no quoting
# inside). Wall time from the start of each process to its exit, to the
# microsecond, and the peak resident memory of that process (wait4); needs
# python3 and taskset.
set -eu
label=$1 cpus=$2 runs=$3 a=$4 b=$5
exec python3 - "$label" "$cpus" "$runs" "$a" "$b" <<'PY'
import os, shlex, statistics, subprocess, sys, time

label, cpus, runs, a, b = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]

def run(command):
    words = ["taskset", "-c", cpus] + shlex.split(command)
    start = time.perf_counter()
    child = subprocess.Popen(words, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"pairs.sh: {command} exited {child.returncode}")
    return seconds, usage.ru_maxrss / 1024

def pair(turn):
    if turn % 2 == 0:
        first = run(a)
        return first, run(b)
    second = run(b)
    return run(a), second

pairs = [pair(turn) for turn in range(runs)]
ta = statistics.median(p[0][0] for p in pairs)
tb = statistics.median(p[1][0] for p in pairs)
twos = [pairs[at:at + 2] for at in range(0, runs, 2)]
ratio = statistics.median(sum(p[0][0] for p in two) / sum(p[1][0] for p in two) for two in twos)
ma = statistics.median(p[0][1] for p in pairs)
mb = statistics.median(p[1][1] for p in pairs)
print(f"{label:<12} {ta:8.3f}s {tb:8.3f}s {ratio:7.2f}x {ma:8.0f} {mb:8.0f} {ma / mb:7.2f}x")
PY
