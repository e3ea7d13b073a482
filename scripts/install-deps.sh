#!/usr/bin/env bash
# Installs the Debian packages that the build and the program need (run), and those that the
# tests, the benchmarks and the package checks need as well (test, the default).
# Quiet and quick when everything is there; runs apt-get update only when something is missing.
set -euo pipefail

mode="${1:-test}"
packages=(
    cmake g++ make pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools libgl-dev
    libxcb1-dev qt6-translations-l10n
    libjpeg62-turbo-dev libssl-dev ca-certificates
    libcpp-httplib-dev libsqlite3-dev libicu-dev libpq-dev
    fonts-ipafont-gothic fonts-noto-cjk
    xvfb xauth
    librsvg2-bin gzip
)
if [ "$mode" = test ]; then
    # The tests start a PostgreSQL server of their own; the program never needs one.
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
        postgresql
        python3 x11-utils curl
        desktop-file-utils appstream lintian dpkg-dev
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
