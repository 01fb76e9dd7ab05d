#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, as root.
# Quiet, and does nothing when everything is there already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libxcb1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core
    xvfb xauth xdotool x11-utils x11-apps imagemagick faketime
    python3 iproute2 util-linux strace desktop-file-utils
    clang libclang-rt-14-dev clang-format clang-tidy cppcheck lld
    weston qt6-wayland
    at-spi2-core python3-pyatspi dbus
    dpkg-dev fakeroot file lintian appstream
    bash-doc sqlite3-doc
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
