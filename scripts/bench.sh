#!/usr/bin/env bash
# Builds and runs the benchmarks; see bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_TYPE=Release BUILD_DIR=${BUILD_DIR:-build-release} scripts/build.sh
exec bench/run_all.sh "${BUILD_DIR:-build-release}" "$@"
