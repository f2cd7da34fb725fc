#!/usr/bin/env bash
# Runs every fuzz program in a folder for a few seconds each, from its seed corpus when there is one.
set -euo pipefail
dir=${1:?usage: run-fuzzers.sh FUZZ_BIN_DIR SECONDS}
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
export ZANTHELO_NO_DIALOGS=1
count=0
for fuzzer in "$dir"/*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  mkdir "$work.tmp"
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
  # Seeds the build makes (generated content) sit beside the programs.
  if [ -d "$dir/seeds/$name" ]; then cp -r "$dir/seeds/$name/." "$work/"; fi
  dict=()
  if [ -f "$root/fuzz/$name.dict" ]; then dict=("-dict=$root/fuzz/$name.dict"); fi
  echo "fuzz: $name for ${seconds}s"
  # A fuzz program that ends on a crash cannot clean up: its scratch files go with the run's.
  TMPDIR="$work.tmp" "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -print_final_stats=0 "${dict[@]}" "$work" 2>"$work.log" || {
    tail -n 60 "$work.log"; rm -rf "$work" "$work.tmp" "$work.log"; exit 1; }
  rm -rf "$work" "$work.tmp" "$work.log"
  count=$((count + 1))
done
echo "fuzz: $count fuzz programs ran clean"
