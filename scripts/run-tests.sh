#!/usr/bin/env bash
# Runs the CTest suite of a build folder in the test environment: no dialogs, OpenAL's null
# backend, a throw-away HOME, XDG and TMPDIR folders, and a virtual X display for the GL tests.
# After "--", runs the command that follows in that environment instead (one test program with
# its --gtest_filter, say).
set -euo pipefail
build=${1:?usage: run-tests.sh BUILD_DIR [ctest args...] | run-tests.sh BUILD_DIR -- COMMAND...}
shift
build=$(cd "$build" && pwd)

scratch=$(mktemp -d)
xvfb=""
stop_xvfb() { if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi; }
# A test killed at its time limit leaves the tmpfs it mounted, which rm cannot remove.
clean_up() {
  stop_xvfb
  awk -v under="$scratch/" 'index($2, under) == 1 { print $2 }' /proc/mounts | sort -r |
    while read -r point; do umount -l "$point" 2>/dev/null || true; done || true
  rm -rf "$scratch"
}
trap clean_up EXIT
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/tmp"

export ZANTHELO_NO_DIALOGS=1
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
# Whatever a test, the game or a library puts in the temporary folder goes with the scratch.
export TMPDIR="$scratch/tmp"
export LIBGL_ALWAYS_SOFTWARE=1
# The GL tests and the game's runs share one shader cache: llvmpipe would otherwise compile the
# same programs again in every process. A caller may switch it off (MESA_SHADER_CACHE_DISABLE).
mkdir -p "$scratch/shaders"
export MESA_SHADER_CACHE_DIR="$scratch/shaders"
# The GL tests run side by side, one a processor: llvmpipe's own threads would only contend.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
export GTEST_COLOR=no

jobs=$(nproc)
if [ "${1:-}" = "--" ]; then
  shift
  run=("$@")
else
  run=(ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@")
fi
# The server picks its own free display number (-displayfd), so it cannot race another server
# for one; room for many clients, as every parallel GL test holds connections of its own.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset -maxclients 1024 \
    >"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 100); do
    if [ -s "$scratch/display" ] || ! kill -0 "$xvfb" 2>/dev/null; then break; fi
    sleep 0.1
  done
  number=$(head -n 1 "$scratch/display" 2>/dev/null || true)
  if [ -z "$number" ]; then
    echo "run-tests: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$number"
fi
status=0
"${run[@]}" || status=$?
stop_xvfb
xvfb=""
if [ "$status" -ne 0 ]; then exit "$status"; fi

# Every test removes what it made; anything left in the temporary folder is a test's fault.
left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 | sort)
if [ -n "$left" ]; then
  echo "the tests left in TMPDIR:" >&2
  echo "$left" | sed "s|^$TMPDIR/|  |" >&2
  exit 1
fi
