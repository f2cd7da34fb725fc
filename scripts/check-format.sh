#!/usr/bin/env bash
# Fails when a C++ source of the repository differs from what clang-format makes of it. The files
# are checked in batches on every core.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git ls-files -z '*.cpp' '*.h' |
    xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror; then
  echo "check-format: run 'make format' and commit the result" >&2
  exit 1
fi
