#!/usr/bin/env bash
# Builds the Debian package brelim-plomik from debian/ (debhelper with CMake, dpkg-buildpackage)
# and prints the path of the .deb as the last line of its output; the build log goes to stderr.
# On a fresh Debian machine, as root, it first installs what building needs (dpkg-dev and the
# package's build dependencies). The source is copied to build/package/, so the tree stays clean.
#
#   bash scripts/package.sh            # e.g. build/package/brelim-plomik_488.3.0.0_amd64.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${root}/build/package"

die() {
    echo "package: $*" >&2
    exit 1
}

# dpkg-dev (dpkg-buildpackage, dpkg-checkbuilddeps) and the Build-Depends of debian/control.
install_build_tools() {
    if command -v dpkg-checkbuilddeps >/dev/null && (cd "$root" && dpkg-checkbuilddeps) 2>/dev/null; then
        return 0
    fi
    [ "$(id -u)" -eq 0 ] ||
        die "building needs dpkg-dev and the Build-Depends of debian/control; run this script as root to install them"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends dpkg-dev >&2
    (cd "$root" && apt-get build-dep -y -qq --no-install-recommends ./) >&2
    (cd "$root" && dpkg-checkbuilddeps) || die "build dependencies still missing"
}

install_build_tools

# One version: the project's (CMakeLists.txt) is the package's (debian/changelog).
project_version="$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "${root}/CMakeLists.txt")"
package_version="$(cd "$root" && dpkg-parsechangelog -S Version)"
[ -n "$project_version" ] || die "no project version found in CMakeLists.txt"
[ "$project_version" = "$package_version" ] ||
    die "CMakeLists.txt has version ${project_version} but debian/changelog ${package_version}; add a changelog entry: dch -v ${project_version}"

name="$(cd "$root" && dpkg-parsechangelog -S Source)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
source="${out}/${name}-${package_version}"
rm -rf "$out"
mkdir -p "$source"
# The tree without build folders and version control (what a release tarball holds).
tar -C "$root" --exclude-vcs --exclude='./build*' --exclude='./obj-*' --exclude='./.cache' \
    --exclude='./debian/.debhelper' --exclude="./debian/${name}" -cf - . | tar -C "$source" -xf -

(cd "$source" && dpkg-buildpackage -us -uc -b -J"$(nproc)") >&2

deb="${out}/${name}_${package_version}_${arch}.deb"
[ -f "$deb" ] || die "dpkg-buildpackage made no ${deb}"
echo "$deb"
