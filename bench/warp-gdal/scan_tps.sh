#!/usr/bin/env bash
# A scan's thin-plate fit warped against gdalwarp -tps: a 3200 x 2250 RGB GeoTIFF carrying 40 or
# 400 control points scattered over it (a smooth bend with hand-picked residuals, as a scan has),
# the model fitted with `fit --method tps` at its default tolerance, both warps on the same output
# grid and kernel, with one thread and all cores, at each tool's default error threshold. Two
# models per count: fitted from the raster's GCPs (the image known: 1/8 of the output pixel) and
# from the points as text (no image: 1e-5 of the targets' diagonal). Then the 400 points' warp
# onto a 12800 x 9000 grid on all cores. The runs of one case are interleaved (ours, gdalwarp,
# ours, ...) so that a busy machine slows both alike; each figure is the median of REPEAT runs.
# Prints seconds and peak memory, and our time and memory over theirs.
# Usage: [REPEAT=N] [BASELINE=PWXFORM] bench/warp-gdal/scan_tps.sh [PWXFORM]
# (default build/tools/pwxform/pwxform); BASELINE adds another build's runs, interleaved with the
# others. Needs gdal-bin.
set -euo pipefail
pwxform=$(realpath "${1:-build/tools/pwxform/pwxform}")
baseline=${BASELINE:+$(realpath "$BASELINE")}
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
    # spline wiggle, and its model fine (about 30,000 pieces at 400 points without the image).
    X = 400000 + 2.5 * x + 30 * math.sin(x / 600) + 12 * math.cos(y / 450) + rng.gauss(0, 1.5)
    Y = 7000000 - 2.5 * y + 25 * math.cos(x / 800) + 0.002 * x + rng.gauss(0, 1.5)
    print(f"{x:.3f} {y:.3f} {X:.4f} {Y:.4f}")
PY
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs each labelled command REPEAT times, interleaved, and prints per label "label seconds KB"
# (medians). Arguments: label1 'command1' label2 'command2' ...
interleaved() {
    local labels=() commands=() i k start end
    while (($#)); do labels+=("$1"); commands+=("$2"); shift 2; done
    for k in "${!labels[@]}"; do : > "times.${labels[k]}"; : > "peaks.${labels[k]}"; done
    for ((i = 0; i < repeat; ++i)); do
        for k in "${!labels[@]}"; do
            start=$(date +%s.%N)
            eval "/usr/bin/time -f %M -o peak.txt ${commands[k]}" >/dev/null 2>&1 ||
                { echo "failed: ${commands[k]}" >&2; exit 1; }
            end=$(date +%s.%N)
            echo "$end - $start" | bc >> "times.${labels[k]}"
            cat peak.txt >> "peaks.${labels[k]}"
        done
    done
    for k in "${!labels[@]}"; do
        echo "${labels[k]} $(median < "times.${labels[k]}") $(median < "peaks.${labels[k]}")"
    done
}

gdal_create -q -of GTiff -outsize 3200 2250 -bands 3 -ot Byte -burn 128 -co TILED=YES blank.tif
for count in 40 400; do
    gcps "$count" 3200 2250 > "scan$count.gcps"
    args=()
    while read -r x y X Y; do args+=(-gcp "$x" "$y" "$X" "$Y"); done < "scan$count.gcps"
    gdal_translate -q -a_srs EPSG:3067 -co TILED=YES "${args[@]}" blank.tif "scan$count.tif"
    "$pwxform" fit --method tps "scan$count.tif" -o "image$count.pwm" >/dev/null 2>&1
    "$pwxform" fit --method tps "scan$count.gcps" -o "text$count.pwm" >/dev/null 2>&1
    # The grid pwxform chooses, given to gdalwarp too.
    "$pwxform" warp -q -m "image$count.pwm" "scan$count.tif" grid.tif >/dev/null
    read -r tx0 ty0 tx1 ty1 tw th < <(gdalinfo -json grid.tif | python3 -c '
import json, sys
d = json.load(sys.stdin); g = d["geoTransform"]; w, h = d["size"]
print(g[0], g[3] + g[5] * h, g[0] + g[1] * w, g[3], w, h)')
    for size in "$tw $th" "12800 9000"; do
        [[ $count == 40 && $size == "12800 9000" ]] && continue
        grid="-te $tx0 $ty0 $tx1 $ty1 -ts $size -r bilinear"
        threads_list=(1 "$cores")
        [[ $size == "12800 9000" ]] && threads_list=("$cores")
        for model in image text; do
            [[ $size == "12800 9000" && $model == text ]] && continue
            pieces=$("$pwxform" info "$model$count.pwm" | awk '/^pieces:/ {print $2; exit}')
            echo "$count control points, fitted from the $model ($pieces pieces), output ${size/ /x}, bilinear, median of $repeat"
            printf '  %-8s %9s %9s %9s %14s\n' "threads" "ours s" "gdal s" "ratio" "ours/gdal MB"
            for threads in "${threads_list[@]}"; do
                runs=(ours "'$pwxform' warp -q -m $model$count.pwm scan$count.tif ours.tif $grid --threads $threads"
                      gdal "gdalwarp -q -overwrite -tps -wo NUM_THREADS=$threads -multi $grid scan$count.tif theirs.tif")
                [[ -n $baseline ]] && runs+=(base "'$baseline' warp -q -m $model$count.pwm scan$count.tif base.tif $grid --threads $threads")
                declare -A t=() m=()
                while read -r label seconds kb; do t[$label]=$seconds; m[$label]=$kb; done < <(interleaved "${runs[@]}")
                printf '  %-8s %9.2f %9.2f %8.2fx %6d/%d' "$threads" "${t[ours]}" "${t[gdal]}" \
                    "$(echo "${t[ours]} / ${t[gdal]}" | bc -l)" $((m[ours] / 1024)) $((m[gdal] / 1024))
                [[ -n $baseline ]] && printf '   baseline %.2f s %d MB' "${t[base]}" $((m[base] / 1024))
                echo
                unset t m
            done
        done
    done
done
