#!/usr/bin/env bash
# One entry point for people and CI:
#   ./pelorin.sh start   build, start the demo school server and the program against it
#   ./pelorin.sh test    build and run every test
#   ./pelorin.sh build   only install what is missing and build
# Each run installs what is missing (Debian packages, npm assets) and builds incrementally.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD="$ROOT/build"
BUILD_TYPE=${PELORIN_BUILD_TYPE:-Release}

APT_PACKAGES=(
    g++ cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev libxkbcommon-dev
    qcoro-qt6-dev qtkeychain-qt6-dev
    libsqlite3-dev libicu-dev
    libcpp-httplib-dev nlohmann-json3-dev libsodium-dev liboath-dev
    libgtest-dev
    xvfb xauth dbus
    g++-mingw-w64-x86-64-win32 wine wine64
)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${APT_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    # Node.js may already come from elsewhere; Debian's is only needed when there is none.
    if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
    if [ ${#missing[@]} -gt 0 ]; then
        log "Installing ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

install_assets() {
    if [ -f "$ROOT/assets/package.json" ]; then
        if [ ! -d "$ROOT/assets/node_modules" ] || [ "$ROOT/assets/package-lock.json" -nt "$ROOT/assets/node_modules" ]; then
            log "Fetching fonts and icons from the npm registry"
            (cd "$ROOT/assets" && npm ci --no-audit --no-fund --loglevel=error)
            touch "$ROOT/assets/node_modules"
        fi
    fi
}

build() {
    install_packages
    install_assets
    if [ ! -f "$BUILD/build.ninja" ]; then
        log "Configuring ($BUILD_TYPE)"
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${PELORIN_CMAKE_ARGS:-} >/dev/null
    fi
    log "Building"
    # pipefail: the build's own status decides, the filter only quiets the progress lines.
    cmake --build "$BUILD" -- -j"$(nproc)" 2>&1 | { grep -v '^\[' || true; }
}

run_tests() {
    build
    log "Testing"
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" "$@"
}

start() {
    build
    local data="${PELORIN_DEMO_DATA:-$HOME/.local/share/pelorin-demo}"
    local port="${PELORIN_DEMO_PORT:-8470}"
    local profile="${PELORIN_PROFILE:-$HOME/.local/share/pelorin-demo-profile}"
    mkdir -p "$data" "$profile"
    local server_pid=""
    if [ -x "$BUILD/pelorin-server" ]; then
        log "Starting the demo school at http://127.0.0.1:$port (data in $data)"
        "$BUILD/pelorin-server" --listen "127.0.0.1:$port" --data "$data" --demo &
        server_pid=$!
        trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
        for _ in $(seq 50); do
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
            sleep 0.1
        done
    fi
    local run=()
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        log "No display found: running under a virtual one (xvfb-run)"
        run=(xvfb-run -a -s "-screen 0 1600x900x24")
    fi
    log "Starting Pelorin (school code: demo)"
    "${run[@]}" "$BUILD/pelorin" --profile "$profile" --directory "http://127.0.0.1:$port" "$@"
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
    start) start "$@" ;;
    test) run_tests "$@" ;;
    build) build ;;
    *) echo "usage: $0 start|test|build" >&2; exit 2 ;;
esac
