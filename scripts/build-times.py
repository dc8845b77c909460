#!/usr/bin/env python3
"""Where a build spends its time: per target, and the ten slowest compiles.

    scripts/build-times.py [BUILD_DIR]      (default: build)

Reads the steps of the last build from Ninja's log (BUILD_DIR/.ninja_log).
When the build was configured with -DKV_TIME_STEPS=ON, every compile and link
also wrote its CPU time (user + system) to BUILD_DIR/step-times.log, and the
report uses those; otherwise it uses each step's wall time as Ninja logged
it, which is close to its CPU time only on a machine that nothing else keeps
busy. A unity batch is listed with the sources it holds.

To measure a whole build from scratch:

    cmake -S . -B build-times -G Ninja -DKV_TIME_STEPS=ON -DKV_DEBUG_INFO=OFF
    CCACHE_DISABLE=1 cmake --build build-times
    scripts/build-times.py build-times
"""

import os
import re
import sys

TARGET_OF_OBJECT = re.compile(r"CMakeFiles/([^/]+)\.dir/")
TARGET_OF_PRODUCT = re.compile(r"^(?:bin/([^/]+)$|lib/lib([^/.]+))")


def read_ninja_log(build):
    """output -> seconds of its last run (the log appends across builds)."""
    steps = {}
    with open(os.path.join(build, ".ninja_log"), encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 4:
                steps[fields[3]] = (int(fields[1]) - int(fields[0])) / 1000.0
    return steps


def read_step_times(build):
    """output -> CPU seconds, from the measured build's launcher log."""
    path = os.path.join(build, "step-times.log")
    if not os.path.exists(path):
        return None
    cpu = {}
    with open(path, encoding="utf-8") as log:
        for line in log:
            fields = line.split(None, 3)
            # /usr/bin/time writes a line of its own when the step fails.
            if len(fields) == 4 and re.match(r"^[0-9.]+$", fields[0]):
                cpu[fields[3].strip()] = float(fields[0]) + float(fields[1])
    return cpu


def target_of(output):
    match = TARGET_OF_OBJECT.search(output)
    if match:
        return match.group(1)
    match = TARGET_OF_PRODUCT.search(output)
    return (match.group(1) or match.group(2)) if match else "(other)"


def unity_members(build, output):
    source = os.path.join(build, output[: -len(".o")])
    if "/Unity/" not in output or not os.path.exists(source):
        return []
    with open(source, encoding="utf-8") as unity:
        return [os.path.basename(m) for m in re.findall(r'#include "([^"]+)"', unity.read())]


def main(argv):
    build = argv[1] if len(argv) > 1 else "build"
    if not os.path.exists(os.path.join(build, ".ninja_log")):
        print(f"build-times: {build}/.ninja_log not found; build first", file=sys.stderr)
        return 2
    steps = read_ninja_log(build)
    cpu = read_step_times(build)
    if cpu:
        times = {output: cpu.get(output, 0.0) for output in steps}
        kind = "CPU time of each step (user + system), from step-times.log"
    else:
        times = steps
        kind = "wall time of each step as Ninja logged it (configure with -DKV_TIME_STEPS=ON for CPU time)"

    per_target = {}
    for output, seconds in times.items():
        per_target.setdefault(target_of(output), []).append(seconds)
    total = sum(times.values())
    print(f"{len(times)} steps, {total / 60:.1f} minutes in all; {kind}\n")
    print(f"{'target':<28}{'steps':>6}{'seconds':>10}{'share':>8}")
    for target, values in sorted(per_target.items(), key=lambda item: -sum(item[1])):
        print(f"{target:<28}{len(values):>6}{sum(values):>10.1f}{100 * sum(values) / total:>7.1f}%")

    compiles = sorted((o for o in times if o.endswith(".o")), key=lambda o: -times[o])[:10]
    print("\nThe ten slowest translation units:")
    for output in compiles:
        print(f"{times[output]:>8.1f} s  {output}")
        members = unity_members(build, output)
        if members:
            print(f"{'':12}{', '.join(members)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
