#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, skipping what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  clang-14 libclang-rt-14-dev clang-format lld
  libcurl4-openssl-dev libssl-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libbrotli-dev
  libfmt-dev libspdlog-dev libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nlohmann-json3-dev
  gnome-keyring dbus dbus-x11
  openjdk-17-jdk-headless
  python3 unzip
  # the desktop shell, its embedded page and the window tests
  libwebkit2gtk-4.1-dev libgtk-3-dev xvfb xauth x11-utils openbox xdotool webkit2gtk-driver imagemagick xcompmgr
  # the desktop entry's check, and the native dialogs' texts read from the accessibility bus
  desktop-file-utils at-spi2-core python3-gi gir1.2-atspi-2.0
  fonts-inter fonts-noto-color-emoji ccache
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The web interface's build (Vite 8) needs Node.js 20.19 or newer; Debian 12's own nodejs is 18.
node_version=$(node --version 2>/dev/null | sed 's/^v//' || true)
if [ -z "$node_version" ] || [ "$(printf '%s\n' 20.19.0 "$node_version" | sort -V | head -n 1)" != 20.19.0 ]; then
  echo "Node.js 20.19 or newer is needed to build the web interface (found: ${node_version:-none})."
  echo "Install it from https://nodejs.org (or NodeSource's Debian packages) so that 'node' and 'npm' are on PATH."
  exit 1
fi
