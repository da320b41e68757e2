#!/usr/bin/env python3
"""Real-scale cases against their peers, side by side in one run.

- load: the Norwegian triangulation (data/tin) imported once with `pwxform import-tin`, then
  `pwxform transform` mapping one point through it against `cct +proj=tinshift` doing the same
  from the JSON: wall time and peak memory of each whole process.
- stream: 500,000 points through a thin-plate spline of 500 control points refined into about
  26,000 pieces (`fit --method tps --tolerance 0.03`), `pwxform transform` against
  `gdaltransform -tps` on the same control points, both from a file to a file. The same model
  with one point gives the load's share, so that what the batches cost shows beside it.

Runs are interleaved and each figure is the median of --repeat runs; the load case shows the best
run beside the median, since a shared machine slows some runs. A case whose peer is not
installed (proj-bin, gdal-bin) is skipped with a note.

Usage: bench/compare_scale_peers.py [--pwxform PATH] [--source DIR] [--repeat N] [--points N]
"""
import argparse
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TIN = "no_kv_ETRS89NO_NGO48_TIN.json"


def run(command, stdin_path, stdout_path):
    """Wall seconds and peak resident KB of one process."""
    with open(stdin_path, "rb") as given, open(stdout_path, "wb") as taken:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdin=given, stdout=taken, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        error = process.stderr.read().decode(errors="replace")
        process.stderr.close()
    if process.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (command[0], process.returncode, error.strip()))
    return seconds, usage.ru_maxrss


def interleaved(commands, folder, repeat, runs=None):
    """Median seconds and median peak KB of each named (command, input file), runs taken in
    turns; each one's output is left in FOLDER/NAME.out. RUNS, when given, receives every run's
    (seconds list, KB list) by name."""
    times = {name: [] for name in commands}
    memory = {name: [] for name in commands}
    if runs is not None:
        runs.update({name: (times[name], memory[name]) for name in commands})
    for _ in range(repeat):
        for name, (command, stdin_path) in commands.items():
            seconds, kilobytes = run(command, stdin_path, os.path.join(folder, name + ".out"))
            times[name].append(seconds)
            memory[name].append(kilobytes)
    return {name: (statistics.median(times[name]), statistics.median(memory[name])) for name in commands}


def first_point(path):
    with open(path) as lines:
        fields = lines.readline().split()
    return float(fields[0]), float(fields[1])


def load_case(args, folder):
    tin = os.path.join(args.source, "data", "tin", TIN)
    if shutil.which("cct") is None:
        print("load: skipped (no cct; Debian's proj-bin has it)")
        return
    if not os.path.exists(tin):
        print("load: skipped (no %s)" % tin)
        return
    model = os.path.join(folder, "no.pwm")
    subprocess.run([args.pwxform, "import-tin", tin, "-o", model], capture_output=True, check=True)
    ours_in, theirs_in = os.path.join(folder, "one.txt"), os.path.join(folder, "one4.txt")
    with open(ours_in, "w") as out:
        out.write("10 60\n")
    with open(theirs_in, "w") as out:
        out.write("10 60 0 0\n")
    runs = {}
    interleaved({"pwxform": ([args.pwxform, "transform", "-m", model], ours_in),
                 "cct": (["cct", "-d", "9", "+proj=tinshift", "+file=" + tin], theirs_in)}, folder, args.repeat, runs)
    ours_point = first_point(os.path.join(folder, "pwxform.out"))
    theirs_point = first_point(os.path.join(folder, "cct.out"))
    print("load: Norway (%s, %.1f MB model file, %.1f MB JSON) and one point, best and median of %d interleaved runs" %
          (TIN, os.path.getsize(model) / 1e6, os.path.getsize(tin) / 1e6, args.repeat))
    # The best run is the one least disturbed by other work on the machine; the median shows the spread.
    for label, pick in (("best", min), ("median", statistics.median)):
        ours_t, ours_m = pick(runs["pwxform"][0]), pick(runs["pwxform"][1])
        theirs_t, theirs_m = pick(runs["cct"][0]), pick(runs["cct"][1])
        print("  %-6s pwxform %.3f s %6.1f MB | cct %.3f s %6.1f MB | time %.2fx (target <= 1.0x), memory %.2fx"
              " (target <= 2.0x)" % (label, ours_t, ours_m / 1024, theirs_t, theirs_m / 1024, ours_t / theirs_t,
                                     ours_m / theirs_m))
    print("  same point: %s (difference %.3g degrees)" %
          ("yes" if math.hypot(ours_point[0] - theirs_point[0], ours_point[1] - theirs_point[1]) < 1e-8 else "NO",
           math.hypot(ours_point[0] - theirs_point[0], ours_point[1] - theirs_point[1])))


def control_points(count, seed):
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        x, y = rng.uniform(0, 4000), rng.uniform(0, 3000)
        X = 500000 + 2 * x + 40 * math.sin(x / 700) + 0.00001 * x * y
        Y = 6700000 - 2 * y + 30 * math.cos(y / 500)
        lines.append("%.17g %.17g %.17g %.17g\n" % (x, y, X, Y))
    return lines


def stream_case(args, folder):
    if shutil.which("gdaltransform") is None:
        print("stream: skipped (no gdaltransform; Debian's gdal-bin has it)")
        return
    gcps = control_points(500, 500)
    gcp_path, model = os.path.join(folder, "g.txt"), os.path.join(folder, "tps.pwm")
    with open(gcp_path, "w") as out:
        out.writelines(gcps)
    fit = subprocess.run([args.pwxform, "fit", gcp_path, "-o", model, "--method", "tps", "--tolerance", "0.03"],
                         capture_output=True, text=True, check=True)
    pieces = int(fit.stdout.split(" control points, ")[1].split(" ")[0])
    rng = random.Random(7)
    points, one = os.path.join(folder, "points.txt"), os.path.join(folder, "one.txt")
    with open(points, "w") as out:
        for _ in range(args.points):
            out.write("%.17g %.17g\n" % (rng.uniform(0, 4000), rng.uniform(0, 3000)))
    with open(one, "w") as out:
        out.write("2000 1500\n")
    gcp_arguments = []
    for line in gcps:
        gcp_arguments += ["-gcp"] + line.split()
    ours = [args.pwxform, "transform", "-m", model]
    figures = interleaved({"pwxform": (ours, points), "gdaltransform": (["gdaltransform", "-tps"] + gcp_arguments, points),
                           "pwxform-one": (ours, one)}, folder, args.repeat)
    load = figures["pwxform-one"]
    largest = 0.0
    with open(os.path.join(folder, "pwxform.out")) as ours, open(os.path.join(folder, "gdaltransform.out")) as theirs:
        for a, b in zip(ours, theirs):
            fa, fb = a.split(), b.split()
            largest = max(largest, math.hypot(float(fa[0]) - float(fb[0]), float(fa[1]) - float(fb[1])))
    ours_t, ours_m = figures["pwxform"]
    theirs_t, theirs_m = figures["gdaltransform"]
    print("stream: %d points through %d pieces (tps, 500 control points, tolerance 0.03), median of %d" %
          (args.points, pieces, args.repeat))
    print("  pwxform %.3f s %6.1f MB (one point: %.3f s) | gdaltransform -tps %.3f s %6.1f MB | %.2fx (target <= 0.5x)"
          % (ours_t, ours_m / 1024, load[0], theirs_t, theirs_m / 1024, ours_t / theirs_t))
    print("  largest difference from gdaltransform %.3g (tolerance 0.03)" % largest)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pwxform", default=os.path.join("build", "tools", "pwxform", "pwxform"))
    parser.add_argument("--source", default=os.path.dirname(here), help="the source tree (for data/tin)")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--points", type=int, default=500000)
    parser.add_argument("--cases", default="load,stream")
    args = parser.parse_args()
    args.pwxform = os.path.abspath(args.pwxform)
    with tempfile.TemporaryDirectory() as folder:
        for case in args.cases.split(","):
            {"load": load_case, "stream": stream_case}[case](args, folder)
            sys.stdout.flush()


if __name__ == "__main__":
    main()
