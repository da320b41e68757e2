#!/usr/bin/env bash
# warp on GDAL's warper against gdalwarp itself: a 4000 x 3000 RGB GeoTIFF whose GCPs fit a
# model of about 500 pieces, on the same grid and kernel, with one thread and all cores, at
# -et 0.125 and -et 0; then the peak memory of a 20000 x 20000 RGB warp.
# Usage: [REPEAT=N] bench/warp-gdal/run.sh [PWXFORM] (default build/tools/pwxform/pwxform); needs
# gdal-bin. Each figure is the median of N runs.
set -euo pipefail
pwxform=$(realpath "${1:-build/tools/pwxform/pwxform}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cores=$(nproc)

# A smooth bend of the plane, sampled at 16 x 17 control points: Delaunay gives ~500 triangles.
gcps() { # width height
    python3 - "$1" "$2" <<'PY'
import math, sys
w, h = float(sys.argv[1]), float(sys.argv[2])
for j in range(17):
    for i in range(16):
        x, y = w * i / 15, h * j / 16
        bx = 3 * math.sin(y / h * 3.1) * w / 4000
        by = 2 * math.cos(x / w * 2.7) * h / 3000
        X = 300000 + 0.5 * (x + bx) + 0.05 * (y + by)
        Y = 6800000 - 0.05 * (x + bx) - 0.5 * (y + by)
        print(f"{x:.3f} {y:.3f} {X:.4f} {Y:.4f}")
PY
}

make_input() { # width height name
    # The warp's cost does not depend on the sample values: a flat grey image will do.
    gdal_create -q -of GTiff -outsize "$1" "$2" -bands 3 -ot Byte -burn 128 -co TILED=YES "$3.blank.tif"
    gcps "$1" "$2" > "$3.gcps"
    local args=()
    while read -r x y X Y; do args+=(-gcp "$x" "$y" "$X" "$Y"); done < "$3.gcps"
    gdal_translate -q -a_srs EPSG:3067 -co TILED=YES "${args[@]}" "$3.blank.tif" "$3.tif"
    rm -f "$3.blank.tif"
    "$pwxform" fit "$3.gcps" -o "$3.pwm" >/dev/null
}

# The median of REPEAT runs (default 5): the machine is shared, and one run says little.
repeat=${REPEAT:-5}
seconds() { # command...
    local start end times=()
    for ((i = 0; i < repeat; ++i)); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

make_input 4000 3000 small
pieces=$("$pwxform" info small.pwm | awk '/^pieces:/ {print $2; exit}')
# The grid pwxform chooses, given to gdalwarp too.
"$pwxform" warp -q -m small.pwm small.tif grid.tif >/dev/null
read -r tx0 ty0 tx1 ty1 tw th < <(gdalinfo -json grid.tif | python3 -c '
import json, sys
d = json.load(sys.stdin); g = d["geoTransform"]; w, h = d["size"]
print(g[0], g[3] + g[5] * h, g[0] + g[1] * w, g[3], w, h)')
grid=(-te "$tx0" "$ty0" "$tx1" "$ty1" -ts "$tw" "$th" -r bilinear)

echo "input 4000x3000 RGB GeoTIFF, model of $pieces pieces, output ${tw}x${th}, bilinear"
printf '%-34s %10s %10s\n' "run" "1 thread" "$cores cores"
warp_ours() { "$pwxform" warp -q -m small.pwm small.tif ours.tif "${grid[@]}" --threads "$1" -et "$2"; }
warp_gdal() { gdalwarp -q -overwrite $1 -wo NUM_THREADS="$2" -multi -et "$3" "${grid[@]}" small.tif theirs.tif; }
for et in 0.125 0; do
    printf '%-34s %9.2fs %9.2fs\n' "pwxform warp -et $et" "$(seconds warp_ours 1 $et)" "$(seconds warp_ours "$cores" $et)"
    printf '%-34s %9.2fs %9.2fs\n' "gdalwarp -order 1 -et $et" "$(seconds warp_gdal "-order 1" 1 $et)" \
        "$(seconds warp_gdal "-order 1" "$cores" $et)"
    printf '%-34s %9.2fs %9.2fs\n' "gdalwarp -tps -et $et" "$(seconds warp_gdal -tps 1 $et)" \
        "$(seconds warp_gdal -tps "$cores" $et)"
done

make_input 20000 20000 big
/usr/bin/time -f "%M" -o peak.txt "$pwxform" warp -q -m big.pwm big.tif big-out.tif >/dev/null
echo "20000x20000 RGB warp (default options): peak resident $(( $(cat peak.txt) / 1024 )) MB"
