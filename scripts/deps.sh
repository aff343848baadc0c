# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build and the tests need, and says nothing when they are all there.

MOVRA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqcustomplot-dev libserialport-dev
  qt6-translations-l10n  # Qt's own dialogs and menus in the system's language
  libgtest-dev libgmock-dev libmodbus-dev libcli11-dev
  libmosquitto-dev mosquitto nlohmann-json3-dev
  xvfb xauth fonts-wqy-microhei
  fonts-liberation2  # Arial's metrics, for the large display
  locales
  dpkg-dev file  # cpack's Debian package: dpkg-shlibdeps
)
# The Windows cross-build, its installer and its tests under wine
# (scripts/build-windows): wine's own fonts (Tahoma for the dialogs), Arial's
# metrics and a CJK font for the window; g++, pkg-config and libserialport-dev
# for the movra-sim of a fresh clone; dpkg-dev, make and perl to build
# OpenSSL and libmosquitto from Debian's sources (scripts/windows-libraries);
# the broker, its clients and openssl for the publishing tests under wine.
MOVRA_WINDOWS_PACKAGES=(cmake ninja-build g++ pkg-config libserialport-dev g++-mingw-w64-x86-64-posix wine64 wine
                        libgtest-dev libgmock-dev libcli11-dev nsis fonts-wine fonts-liberation2 fonts-wqy-microhei
                        dpkg-dev make perl xz-utils mosquitto mosquitto-clients openssl)

# A locale with a decimal comma, for the tests that numbers keep their point.
MOVRA_TEST_LOCALE=de_DE.UTF-8

movra_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

movra_install_locale() {
  locale -a 2>/dev/null | grep -qix "${MOVRA_TEST_LOCALE/UTF-8/utf8}" && return 0
  echo "Generating the locale $MOVRA_TEST_LOCALE"
  movra_sudo localedef -i "${MOVRA_TEST_LOCALE%%.*}" -f UTF-8 "$MOVRA_TEST_LOCALE"
}

# movra_install_deps [PACKAGE...]: those packages, or MOVRA_PACKAGES.
movra_install_deps() {
  local missing=()
  local pkg
  local wanted=("${MOVRA_PACKAGES[@]}")
  [ $# -gt 0 ] && wanted=("$@")
  for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${missing[*]}; run this as root or install sudo." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
}
