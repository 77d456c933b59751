#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (apart from the main build) and runs each for
# WENDARO_FUZZ_SECONDS (default 60), side by side, from the corpus kept in fuzz/corpus.
# Inputs found on the way go to a scratch folder, not into the tree. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${WENDARO_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${WENDARO_FUZZ_SECONDS:-60}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S fuzz -B "$build_dir" "${generator[@]}" "${launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build_dir" --parallel "${WENDARO_BUILD_JOBS:-$(nproc)}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
names=()
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  mkdir -p "$scratch/$name/new" "$scratch/$name/findings"
  "$build_dir/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$scratch/$name/findings/" \
    "$scratch/$name/new" "$corpus" >"$scratch/$name/log" 2>&1 &
  pids+=("$!")
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}" && [ -z "$(ls -A "$scratch/$name/findings")" ]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name/log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $name: no finding in ${runs:-?} runs"
  else
    failed=1
    echo "fuzz: $name: FINDING" >&2
    tail -n 60 "$scratch/$name/log" >&2
    for finding in "$scratch/$name/findings"/*; do
      [ -e "$finding" ] || continue
      echo "fuzz: $name: input $(basename "$finding"): $(base64 -w0 "$finding")" >&2
    done
  fi
done
exit "$failed"
