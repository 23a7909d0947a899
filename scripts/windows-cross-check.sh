#!/usr/bin/env bash
# The Windows program against the Linux program on the same company:
#   scripts/windows-cross-check.sh LINUX_BUILD_DIR WINDOWS_EXE
# Writes the demo companies once (Jet 4 files), copies them into a data folder under Wine's C:
# drive whose path has spaces and letters beyond ASCII, with a Telvar.ini in the ANSI code page
# beside the exe as the product writes it (CRLF lines, DatabasePath with a drive letter and
# backslashes), and runs the console's Transfer Masters there under Wine and on the Linux copy.
# Both runs must succeed with the same messages, both new-year files must pass jetcheck, and
# every table of the two (definitions with their indexes, and every row, by our reader and by
# mdb-export) must be the same.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
linux_build="$(cd "$1" && pwd)"
windows_exe="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
company="${YC_CROSS_CHECK_COMPANY:-NTR}"
password="Demo!2019#Yc-Pass01"

export WINEPREFIX="${WINEPREFIX:-$here/../build/wine-prefix}"
"$here/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix on the first run
drive_c="$WINEPREFIX/drive_c"
folder_name="Year Change Prüfung $$"
windows_root="$drive_c/$folder_name"
work="$(mktemp -d)"
cleanup() { rm -rf "$work" "$windows_root"; }
[ -n "${YC_CROSS_CHECK_KEEP:-}" ] || trap cleanup EXIT

fail() {
  echo "windows-cross-check: $*" >&2
  exit 1
}

# The companies, written once, and the Linux installation.
mkdir -p "$work/linux/program"
"$linux_build/tools/yc-demo" --program-folder "$work/linux/program" \
  --data-folder "$work/linux/data/" --password "$password" >/dev/null
cp "$linux_build/ui/year-change" "$work/linux/program/"

# The Windows installation: the same companies under C:\<folder>\Vorda Daten Müller\.
mkdir -p "$windows_root/Programm" "$windows_root/Vorda Daten Müller"
cp -a "$work/linux/data/." "$windows_root/Vorda Daten Müller/"
cp "$windows_exe" "$windows_root/Programm/year-change.exe"
printf '[Login]\r\nDatabasePath=C:\\%s\\Vorda Daten Müller\\\r\nUseOpenPath=\r\nDatabasePassword=%s\r\n' \
  "$folder_name" "$password" | iconv -f UTF-8 -t WINDOWS-1252 >"$windows_root/Programm/Telvar.ini"

run_linux=("$work/linux/program/year-change" --console --company "$company" --run transfer-masters --yes)
run_windows=("$here/wine-run.sh" "$windows_root/Programm/year-change.exe" --console --company "$company"
  --run transfer-masters --yes)
"${run_linux[@]}" </dev/null >"$work/linux.out" 2>&1 || fail "the Linux run failed: $(cat "$work/linux.out")"
"${run_windows[@]}" </dev/null >"$work/windows.out" 2>&1 ||
  fail "the Windows run failed: $(cat "$work/windows.out")"

# The same messages, once each run's data folder is named alike.
sed -e "s|$work/linux/data/|DATA|g" "$work/linux.out" >"$work/linux.messages"
sed -e 's/\r$//' -e "s|C:\\\\$folder_name\\\\Vorda Daten Müller\\\\|DATA|g" "$work/windows.out" \
  | sed -e 's|DATA\([^ ]*\)\\|DATA\1/|g' >"$work/windows.messages"
diff -u "$work/linux.messages" "$work/windows.messages" >&2 || fail "the two runs said different things"

linux_file="$(find "$work/linux/data" -name "${company}_2020_2021.mdb" | head -1)"
windows_file="$(find "$windows_root/Vorda Daten Müller" -name "${company}_2020_2021.mdb" | head -1)"
[ -n "$linux_file" ] || fail "the Linux run made no new year"
[ -n "$windows_file" ] || fail "the Windows run made no new year"

for file in "$linux_file" "$windows_file"; do
  "$linux_build/tools/jetcheck/jetcheck" --quiet --password "$password" "$file" >&2 ||
    fail "jetcheck finds $file unsound"
done

# Every user table: its definition with columns and indexes and all its rows, by our reader; and
# every row again by mdbtools.
dump() {
  "$linux_build/tools/jet-dump/jet-dump" --password "$password" "$1"
  mdb-tables -1 "$1" | sort | while read -r table; do
    echo "== mdb-export $table"
    mdb-export -D '%Y-%m-%d %H:%M:%S' "$1" "$table"
  done
}
dump "$linux_file" >"$work/linux.dump"
dump "$windows_file" >"$work/windows.dump"
diff -u "$work/linux.dump" "$work/windows.dump" >&2 || fail "the two new years differ"
tables="$(grep -c '^== mdb-export' "$work/linux.dump")"
# The files themselves differ only where the catalog keeps the time a table was made.
same="tables and rows"
cmp -s "$linux_file" "$windows_file" && same="every byte"
echo "windows-cross-check: $company's new year made under Wine in C:\\$folder_name\\Vorda Daten Müller\\ equals the Linux run's in $same ($tables tables, $(wc -l <"$work/linux.dump") lines of definitions and rows)"
