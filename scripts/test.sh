#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Tests run in a private D-Bus session with an unlocked keyring and a
# throw-away HOME, so nothing of the user's own settings is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
export HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export BUILD_DIR
dbus-run-session -- sh -c 'echo -n test-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; ctest --test-dir "$BUILD_DIR" --output-on-failure -j2'
