#!/usr/bin/env bash
# The two set-up commands of the README:
#   scripts/dev.sh run    install what running needs, build the program and its service, start
#                         the program (which starts the bundled service itself)
#   scripts/dev.sh test   install what the tests need as well, build everything and run every
#                         test headless
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVEL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

case "${1:-}" in
run | test) ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

"$root/scripts/install-deps.sh" "$1"
if [ "$1" = run ]; then
    # The tests and benchmarks are left out: they need what only the test command installs.
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_WERROR=ON \
        -DSORVEL_BUILD_TESTS=OFF -DSORVEL_BUILD_BENCHMARKS=OFF >/dev/null
else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_WERROR=ON \
        -DSORVEL_BUILD_TESTS=ON -DSORVEL_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" -j "$jobs"

case "$1" in
run)
    # Chromium's sandbox cannot run as root, and only there is it switched off.
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
    # When nothing answers at the service host, the program starts sorvel-service itself (from
    # beside it, then from PATH) and ends it when it ends; a service that answers is used as it
    # is. The build's service comes first on PATH.
    export PATH="$build/service:$PATH"
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "No display: starting the program on a virtual one (xvfb-run)." >&2
        xvfb-run -a "$build/app/sorvel"
    else
        "$build/app/sorvel"
    fi
    ;;
test)
    # The tests run as root on CI, where Chromium's sandbox cannot run.
    export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
    ;;
esac
