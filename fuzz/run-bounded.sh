#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time over a scratch copy of its
# seed corpus. Without clang it says so and succeeds, so that a machine without it is not blocked.
#   fuzz/run-bounded.sh [seconds per target, default 30] [build folder, default build-fuzz]
set -eu

seconds="${1:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
build_dir="${2:-$source_dir/build-fuzz}"
jobs="${PW_JOBS:-4}"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
    echo "run-bounded: clang is not installed; fuzz targets not run" >&2
    exit 0
fi

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DPW_FUZZ=ON -DPW_TESTS=OFF -DPW_BENCH=OFF -DPW_TOOL=OFF -DPW_PYTHON=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"

status=0
for source in "$here"/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    target="$build_dir/fuzz/$name"
    if [ ! -x "$target" ]; then
        echo "run-bounded: $target was not built" >&2
        status=1
        continue
    fi
    # New inputs go to a scratch folder; the committed seeds stay as they are.
    work="$(mktemp -d)"
    if [ -d "$here/corpus/$name" ]; then
        cp "$here/corpus/$name"/* "$work"/ 2>/dev/null || true
    fi
    artifacts="$build_dir/fuzz/artifacts-$name/"
    mkdir -p "$artifacts"
    echo "run-bounded: $name for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
            -print_final_stats=1 -artifact_prefix="$artifacts" "$work"; then
        echo "run-bounded: $name found a problem; inputs are in $artifacts" >&2
        status=1
    fi
    rm -rf "$work"
done
exit "$status"
