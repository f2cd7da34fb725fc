#!/usr/bin/env bash
# Runs every fuzz program in a folder for a few seconds each, from its seed corpus when there is
# one. The programs are single-threaded, so they run side by side, one a processor.
set -euo pipefail
dir=${1:?usage: run-fuzzers.sh FUZZ_BIN_DIR SECONDS}
seconds=${2:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
export ZANTHELO_NO_DIALOGS=1
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

run_one() {
  local fuzzer=$1 name work
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  mkdir "$work.tmp"
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
  # Seeds the build makes (generated content) sit beside the programs.
  if [ -d "$dir/seeds/$name" ]; then cp -r "$dir/seeds/$name/." "$work/"; fi
  local dict=()
  if [ -f "$root/fuzz/$name.dict" ]; then dict=("-dict=$root/fuzz/$name.dict"); fi
  # A fuzz program that ends on a crash cannot clean up: its scratch files go with the run's.
  if TMPDIR="$work.tmp" "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -print_final_stats=0 "${dict[@]}" "$work" >"$work.log" 2>&1; then
    touch "$results/$name.ok"
  else
    tail -n 60 "$work.log" >"$results/$name.failed"
  fi
  rm -rf "$work" "$work.tmp" "$work.log"
}

names=()
for fuzzer in "$dir"/*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz: $(basename "$fuzzer") for ${seconds}s"
  names+=("$(basename "$fuzzer")")
  run_one "$fuzzer" &
done
wait

status=0
for name in "${names[@]}"; do
  if [ -f "$results/$name.failed" ]; then
    echo "fuzz: $name failed:"
    cat "$results/$name.failed"
    status=1
  elif [ ! -f "$results/$name.ok" ]; then
    echo "fuzz: $name left no result"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "fuzz: ${#names[@]} fuzz programs ran clean"
exit "$status"
