#!/usr/bin/env bash
# Builds the Windows backends with the MinGW cross-compiler, so that a mistake only a
# Windows compiler sees fails here too:
#  1. the Qt-free files (COM automation of Excel and Outlook, the shell calls) are compiled
#     with warnings as errors and linked into tests/windows/windows_check.cpp, a small
#     program that also runs on Windows, and into tests/windows/com_check.cpp, the COM
#     checks; the automation server and the stand-in program they and the update script
#     run are built beside them;
#  2. the Qt adapters around them are syntax-checked against this machine's Qt headers.
# scripts/wine-check.sh runs the programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++}
OUT=${BUILD_DIR:-build}/windows-check
mkdir -p "$OUT"

CORE=(
  src/platform/windows/com_dispatch.cpp
  src/platform/windows/command_lines.cpp
  src/platform/windows/excel_com.cpp
  src/platform/windows/outlook_com.cpp
  src/platform/windows/windows_shell.cpp
)
FLAGS=(-std=c++20 -municode -Wall -Wextra -Werror -O1 -Isrc)

rm -f "$OUT"/*.o "$OUT"/*.exe
objects=()
running=()
for src in "${CORE[@]}" tests/windows/windows_check.cpp tests/windows/com_check.cpp; do
  obj="$OUT/$(basename "${src%.cpp}").o"
  "$CXX" "${FLAGS[@]}" -c "$src" -o "$obj" &
  running+=($!)
  objects+=("$obj")
  # Two compilers at a time; waiting on each one by its id fails the script with it.
  if (( ${#running[@]} == 2 )); then
    wait "${running[0]}"
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do wait "$pid"; done
LIBS=(-lole32 -loleaut32 -luuid -lshell32)
core_objects=("${objects[@]:0:${#CORE[@]}}")
"$CXX" -municode -static -o "$OUT/windows_check.exe" "${core_objects[@]}" "$OUT/windows_check.o" "${LIBS[@]}"
"$CXX" -municode -static -o "$OUT/com_check.exe" "${core_objects[@]}" "$OUT/com_check.o" "${LIBS[@]}"
for program in automation_server started_marker; do
  "$CXX" "${FLAGS[@]}" -static -o "$OUT/$program.exe" "tests/windows/$program.cpp" "${LIBS[@]}"
done

QT_INC=$(pkg-config --variable=includedir Qt6Core)
ADAPTERS=(
  src/platform/windows/excel_spreadsheet_app.cpp
  src/platform/windows/outlook_mail_client.cpp
  src/platform/desktop_shell.cpp
)
for src in "${ADAPTERS[@]}"; do
  # -Wno-attributes: the Linux Qt headers' export macros mean nothing to this compiler.
  "$CXX" -std=c++20 -Wall -Wextra -Wno-unused-parameter -Wno-attributes -fsyntax-only -Isrc \
    -I"$QT_INC" -I"$QT_INC/QtCore" -I"$QT_INC/QtGui" "$src"
done
echo "Windows cross-check: ${#CORE[@]} files linked into $OUT/windows_check.exe and com_check.exe, ${#ADAPTERS[@]} adapters checked"
