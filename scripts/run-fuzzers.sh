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
  mkdir "$work.tmp" "$work.found"
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
  # Seeds the build makes (generated content) sit beside the programs.
  if [ -d "$dir/seeds/$name" ]; then cp -r "$dir/seeds/$name/." "$work/"; fi
  local dict=()
  if [ -f "$root/fuzz/$name.dict" ]; then dict=("-dict=$root/fuzz/$name.dict"); fi
  # A fuzz program that ends on a crash cannot clean up: its scratch files go with the run's.
  if TMPDIR="$work.tmp" "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -print_final_stats=0 -artifact_prefix="$work.found/" "${dict[@]}" "$work" >"$work.log" 2>&1; then
    touch "$results/$name.ok"
  else
    tail -n 60 "$work.log" >"$results/$name.failed"
    # Only the end of a CI log may survive: a few lines that name the fault and carry the input.
    {
      echo "fuzz: $name: $(grep -m1 -E '^SUMMARY:|ERROR: libFuzzer' "$work.log" || echo 'failed')"
      grep -E '^ +#[0-9]+ ' "$work.log" | head -n 8 || true
      local found
      for found in "$work.found"/*; do
        [ -f "$found" ] || continue
        echo "fuzz: $name: input $(basename "$found") ($(stat -c %s "$found") bytes), base64:"
        head -c 3072 "$found" | base64 -w 0
        echo
      done
    } >"$results/$name.summary"
  fi
  rm -rf "$work" "$work.tmp" "$work.found" "$work.log"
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
failed=()
for name in "${names[@]}"; do
  if [ -f "$results/$name.failed" ]; then
    echo "fuzz: $name failed:"
    cat "$results/$name.failed"
    failed+=("$name")
    status=1
  elif [ ! -f "$results/$name.ok" ]; then
    echo "fuzz: $name left no result"
    status=1
  fi
done
for name in "${failed[@]}"; do cat "$results/$name.summary"; done
[ "$status" -eq 0 ] && echo "fuzz: ${#names[@]} fuzz programs ran clean"
exit "$status"
