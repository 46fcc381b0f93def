#!/usr/bin/env bash
# Builds the Win32 half of the pelorin program with the mingw-w64 cross compiler and runs its
# test program under Wine, in a Wine prefix of its own.
#   tests/windows/run_under_wine.sh [WORK_DIR]      (default: build/windows-tests)
# Needs: g++-mingw-w64-x86-64-win32, wine, wine64 (Debian). No display and no network: Wine is
# told not to offer its Mono and Gecko downloads, and the test opens no window.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=${1:-$ROOT/build/windows-tests}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
BUILD="$WORK/cross"
REPORT="$WORK/report.txt"

say() { printf 'windows: %s\n' "$*"; }
give_up() {
    say "$*" >&2
    exit 1
}

for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-windres wine wineboot wineserver cmake script; do
    command -v "$tool" >/dev/null || give_up "missing $tool (apt-get install g++-mingw-w64-x86-64-win32 wine wine64)"
done

# One run at a time per work folder: they share the build and the Wine prefix.
exec 9>"$WORK/.lock"
flock 9

# --- cross-compile, incrementally --------------------------------------------------------------
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$ROOT/tests/windows/cross" -B "$BUILD" "${generator[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release >"$WORK/configure.log" 2>&1 ||
        { cat "$WORK/configure.log"; give_up "configuring the cross build failed"; }
fi
cmake --build "$BUILD" -j2 >"$WORK/build.log" 2>&1 ||
    { cat "$WORK/build.log"; give_up "the cross build failed"; }
EXE="$BUILD/windows_runner_tests.exe"

# --- a private, quiet Wine prefix --------------------------------------------------------------
export WINEPREFIX="$WORK/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no prompt to download Mono or Gecko
unset DISPLAY WAYLAND_DISPLAY               # console programs only; nothing may need a screen
export HOME="${HOME:-$WORK}"                 # wineboot links the prefix's user folders under it
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "setting up the Wine prefix in $WINEPREFIX"
    timeout 300 wineboot --init >"$WORK/wineboot.log" 2>&1 ||
        { cat "$WORK/wineboot.log"; give_up "wineboot failed"; }
    wineserver -w
fi

# --- run -----------------------------------------------------------------------------------------
# On a terminal Wine gives the program a console, as a command prompt gives one to a program
# started from it; script(1) provides the terminal. The report goes to a file because the
# console's screen would swallow it.
rm -f "$REPORT"
status=0
timeout 300 script -qec "wine '$EXE' --report '$REPORT'" /dev/null >"$WORK/console.log" 2>&1 </dev/null ||
    status=$?
[ -s "$REPORT" ] || { cat "$WORK/console.log"; give_up "the test program wrote no report (exit $status)"; }
cat "$REPORT"
exit "$status"
