#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: when everything is there it only asks dpkg and returns.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config clang-format clang-tidy
    qt6-base-dev qt6-base-dev-tools qt6-l10n-tools
    libsqlite3-dev libsodium-dev
    libcurl4-openssl-dev libxml2-dev libssl-dev
    # test suites (suite/): case files in TOML, the JSON stream
    libtomlplusplus-dev nlohmann-json3-dev
    # run
    qt6-translations-l10n
    # tests: real X server, window lookup, desktop metadata checks, icon rendering
    xvfb xauth x11-utils xdotool imagemagick desktop-file-utils appstream librsvg2-bin
    optipng
    # tests: real peers on 127.0.0.1 for the client library
    python3 python3-spyne python3-lxml nginx-light libnginx-mod-http-echo
    apache2 tinyproxy squid openssl curl
    # tests: the strict WS-Addressing peer, built from gSOAP and its WS-Addressing plugin
    gsoap libgsoap-dev pkg-config
    # tests: an independent reader of the JUnit reports of plomik test
    python3-junitparser
    # the Debian package (scripts/package.sh, tests/package/)
    dpkg-dev debhelper lintian binutils
    # fuzzing: clang with libFuzzer and the sanitizers' runtime
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
