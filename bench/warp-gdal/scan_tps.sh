#!/usr/bin/env bash
# A scan's thin-plate fit warped against gdalwarp -tps: a 3200 x 2250 RGB GeoTIFF carrying 40 or
# 400 control points scattered over it (a smooth bend with hand-picked residuals, as a scan has),
# the model fitted with `fit --method tps` at its default tolerance, both warps on the same output
# grid and kernel, with one thread and all cores, at each tool's default error threshold. Prints
# the median seconds and peak memory of each, and our time over theirs.
# Usage: [REPEAT=N] bench/warp-gdal/scan_tps.sh [PWXFORM] (default build/tools/pwxform/pwxform);
# needs gdal-bin.
set -euo pipefail
pwxform=$(realpath "${1:-build/tools/pwxform/pwxform}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cores=$(nproc)
repeat=${REPEAT:-3}

gcps() { # count width height
    python3 - "$1" "$2" "$3" <<'PY'
import math, random, sys
n, w, h = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
rng = random.Random(n)
for _ in range(n):
    x, y = rng.uniform(0, w), rng.uniform(0, h)
    # The residuals of points picked by hand on a scan, 1.5 map units: what makes a scan's
    # spline wiggle, and its model fine (about 30,000 pieces at 400 points).
    X = 400000 + 2.5 * x + 30 * math.sin(x / 600) + 12 * math.cos(y / 450) + rng.gauss(0, 1.5)
    Y = 7000000 - 2.5 * y + 25 * math.cos(x / 800) + 0.002 * x + rng.gauss(0, 1.5)
    print(f"{x:.3f} {y:.3f} {X:.4f} {Y:.4f}")
PY
}

# Median seconds and median peak KB of REPEAT runs of a command.
measure() {
    local times=() peaks=() start end
    for ((i = 0; i < repeat; ++i)); do
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o peak.txt "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
        peaks+=("$(cat peak.txt)")
    done
    local t m
    t=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    m=$(printf '%s\n' "${peaks[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    echo "$t $m"
}

gdal_create -q -of GTiff -outsize 3200 2250 -bands 3 -ot Byte -burn 128 -co TILED=YES blank.tif
for count in 40 400; do
    gcps "$count" 3200 2250 > "scan$count.gcps"
    args=()
    while read -r x y X Y; do args+=(-gcp "$x" "$y" "$X" "$Y"); done < "scan$count.gcps"
    gdal_translate -q -a_srs EPSG:3067 -co TILED=YES "${args[@]}" blank.tif "scan$count.tif"
    "$pwxform" fit --method tps "scan$count.gcps" -o "scan$count.pwm" >/dev/null
    pieces=$("$pwxform" info "scan$count.pwm" | awk '/^pieces:/ {print $2; exit}')
    # The grid pwxform chooses, given to gdalwarp too.
    "$pwxform" warp -q -m "scan$count.pwm" "scan$count.tif" grid.tif >/dev/null
    read -r tx0 ty0 tx1 ty1 tw th < <(gdalinfo -json grid.tif | python3 -c '
import json, sys
d = json.load(sys.stdin); g = d["geoTransform"]; w, h = d["size"]
print(g[0], g[3] + g[5] * h, g[0] + g[1] * w, g[3], w, h)')
    grid=(-te "$tx0" "$ty0" "$tx1" "$ty1" -ts "$tw" "$th" -r bilinear)
    echo "$count control points: model of $pieces pieces, output ${tw}x${th}, bilinear, median of $repeat"
    printf '  %-22s %9s %9s %9s %9s\n' "threads" "ours s" "gdal s" "ratio" "ours/gdal MB"
    for threads in 1 "$cores"; do
        read -r ot om < <(measure "$pwxform" warp -q -m "scan$count.pwm" "scan$count.tif" ours.tif "${grid[@]}" \
            --threads "$threads")
        read -r gt gm < <(measure gdalwarp -q -overwrite -tps -wo NUM_THREADS="$threads" -multi "${grid[@]}" \
            "scan$count.tif" theirs.tif)
        printf '  %-22s %9.2f %9.2f %8.2fx %5d/%d\n' "$threads" "$ot" "$gt" "$(echo "$ot / $gt" | bc -l)" \
            $((om / 1024)) $((gm / 1024))
    done
done
