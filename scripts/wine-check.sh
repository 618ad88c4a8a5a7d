#!/usr/bin/env bash
# Runs the Windows layer under Wine (Debian's wine64), headless, in a private prefix under
# the build folder, after scripts/cross-check-windows.sh has built the programs:
#  1. windows_check.exe: the checks that need neither Excel nor Outlook;
#  2. com_check.exe: COM against Wine's own automation objects and against the project's
#     automation server, registered as Excel and Outlook in this prefix only;
#  3. the update's apply script, written by the updater's own code (write_update_script)
#     and started as the updater starts it, for program folders whose names cmd would
#     misread in a batch file, under an English and a Vietnamese locale (ANSI/OEM code
#     pages 1252/437 and 1258/1258): the new files must land in the real folder.
# Exits non-zero when a check fails.
#
# Where Wine is known to differ from Windows the run says so and checks what Windows does:
#  - Wine's cmd expands '%' again inside substituted values (a folder "%PATH%" would become
#    the search path; two folders holding one '%' each on one line pair up); Windows does
#    not. The script expands each folder once, inside quotes, so names with '%' are left
#    out here; the unit test of the script holds it to that form.
#  - Wine's tasklist lists no process, so the script's wait for the old program ends at once
#    here; on Windows it lasts until the program has ended.
#  - Wine's cmd keeps the batch file open while it runs, so the last line empties the
#    install's folder but cannot remove the folder itself; Windows's cmd reopens the file
#    for each line and the folder goes. Here the folder must be left empty.
#  - Wine has no message texts for some HRESULTs; com_check accepts the code alone there.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
BUILD=$(realpath "$BUILD_DIR")
OUT=$BUILD/windows-check
WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
[ -x "$WINE" ] || { echo "wine64 not found: run scripts/install-deps.sh --wine" >&2; exit 1; }
export WINEPREFIX=$BUILD/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Headless: nothing here opens a window.
unset DISPLAY WAYLAND_DISPLAY

scripts/build.sh --target write_update_script
WRITE_SCRIPT=$BUILD/tests/write_update_script

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The locales, built into a private folder when the machine lacks them.
LOCALES=$BUILD/wine-locales
mkdir -p "$LOCALES"
for locale in en_US vi_VN; do
  [ -d "$LOCALES/$locale.UTF-8" ] || localedef -i "$locale" -f UTF-8 "$LOCALES/$locale.UTF-8"
done

# The locale Windows programs run in; the prefix's processes of another locale are ended
# first, as the code pages are taken when they start.
current_locale=""
use_locale() {
  if [ "$1" != "$current_locale" ]; then
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w
    current_locale=$1
  fi
}
run_wine() { LOCPATH=$LOCALES LANG=$current_locale LC_ALL=$current_locale timeout 180 "$WINE" "$@"; }

windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

# --- 1. The check program
use_locale en_US.UTF-8
run_wine "$OUT/windows_check.exe" || fail "windows_check.exe"

# --- 2. COM
register() { # PROGID CLSID
  run_wine reg add "HKLM\\Software\\Classes\\$1\\CLSID" /ve /d "$2" /f >/dev/null
  run_wine reg add "HKLM\\Software\\Classes\\CLSID\\$2\\LocalServer32" /ve \
    /d "\"$(windows_path "$OUT/automation_server.exe")\"" /f >/dev/null
}
register Excel.Application '{6A1C3E10-7D4B-4F2A-9E51-0B8C2D7F4A01}'
register Outlook.Application '{6A1C3E10-7D4B-4F2A-9E51-0B8C2D7F4A02}'
run_wine "$OUT/com_check.exe" "$(windows_path "$OUT/automation_calls.log")" || fail "com_check.exe"
# The check program's own reading through Excel prints every kind of cell, in UTF-8.
expected_rows=$'Nguyễn Thị Ánh 😀\t12345.25\t7\t2024-05-01 12:00:00\t\nTRUE\t#N/A\t0123\t\t\n\t\t\t\t'
rows=$(run_wine "$OUT/windows_check.exe" --excel 'C:\Dữ liệu\Bảng giá.xlsx' 'Bảng giá 😀' | tr -d '\r') \
  || fail "windows_check.exe --excel"
[ "$rows" = "$expected_rows" ] || fail "windows_check.exe --excel printed: $rows"
rm -f "$OUT/automation_calls.log"

# --- 3. The update's apply script
NAMES=(
  "Café Zoë"                      # 1252 and 437 give é, ë other codes
  "Thư Văn Đức"                   # ư and Đ are in 1258, not in 1252
  "Nguyễn Tuấn ễ ấ ứ ụ"           # precomposed letters 1258 lacks
  "東京"                          # in no code page of either locale
  "a & b (c) ^d !e! ; f , g = h"  # cmd's own characters and spaces
)
ROOT=$WINEPREFIX/drive_c/update-check
expected_code_pages() { [ "$1" = vi_VN.UTF-8 ] && echo "1258 1258" || echo "1252 437"; }

apply_update() { # LOCALE NAME
  local locale=$1 name=$2
  local folder="$ROOT/$name" win_folder="C:\\update-check\\$name"
  local work="$folder/Temp/Varnelle_update-x" win_work="$win_folder\\Temp\\Varnelle_update-x"
  rm -rf "$ROOT"
  mkdir -p "$folder/program" "$work/Varnelle_update_extract/_internal"
  echo old > "$folder/program/Varnelle.exe"
  echo kept > "$folder/program/notes.txt"
  cp "$OUT/started_marker.exe" "$work/Varnelle_update_extract/Varnelle.exe"
  echo new > "$work/Varnelle_update_extract/_internal/data.txt"

  local -a environment
  mapfile -t environment < <("$WRITE_SCRIPT" "$work/Varnelle_apply_update.bat" "$win_work" \
    "$win_folder\\program" Varnelle.exe 999999)
  # The bundle variable must not reach the restarted program.
  # The bundle variable must not reach the new program.
  (export "${environment[@]}" _MEIPASS2=bundle && run_wine "$OUT/windows_check.exe" --hand-over \
    "$win_work\\Varnelle_apply_update.bat") || { fail "$locale, $name: the script was not started"; return; }
  for _ in $(seq 1 120); do
    [ -z "$(ls -A "$work" 2>/dev/null)" ] && [ -s "$folder/program/started.txt" ] && break
    sleep 0.5
  done

  local what="$locale, folder \"$name\""
  [ -z "$(ls -A "$work" 2>/dev/null)" ] || fail "$what: files are left in the install's folder"
  cmp -s "$OUT/started_marker.exe" "$folder/program/Varnelle.exe" || fail "$what: the program was not copied over"
  [ "$(cat "$folder/program/_internal/data.txt" 2>/dev/null)" = new ] || fail "$what: a file in a subfolder was not copied"
  [ "$(cat "$folder/program/notes.txt")" = kept ] || fail "$what: a file of the program folder was lost"
  [ "$(cat "$folder/program/started.txt" 2>/dev/null)" = "$win_folder\\program\\Varnelle.exe"$'\n'"clean" ] \
    || fail "$what: the new program was not started from the program folder clean: $(cat "$folder/program/started.txt" 2>/dev/null)"
  # Nothing landed in a folder of a misread name.
  [ "$(ls -A "$ROOT")" = "$name" ] && [ "$(ls -A "$folder")" = $'Temp\nprogram' ] \
    && [ "$(ls -A "$folder/Temp")" = "$(basename "$work")" ] \
    || fail "$what: files landed elsewhere: $(cd "$ROOT" && find . | tr '\n' ' ')"
}

for locale in en_US.UTF-8 vi_VN.UTF-8; do
  use_locale "$locale"
  code_pages=$(run_wine "$OUT/windows_check.exe" --code-pages | tr -d '\r')
  [ "$code_pages" = "$(expected_code_pages "$locale")" ] || fail "$locale: code pages $code_pages"
  for name in "${NAMES[@]}"; do
    apply_update "$locale" "$name"
  done
done
rm -rf "$ROOT"
"$WINESERVER" -k 2>/dev/null || true

if [ "$failures" -ne 0 ]; then
  echo "Wine check: $failures failed"
  exit 1
fi
echo "Wine check: passed"
