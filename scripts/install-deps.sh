#!/usr/bin/env bash
# Installs what Wendaro needs to build, test and run on Debian 12.
# Only missing packages are installed; daemons are kept from starting meanwhile.
set -euo pipefail

# Besides the build and test tools: the icon font, and a font for the Chinese, Japanese and
# Korean texts (and those languages' own names in the language menus), which a minimal
# machine lacks.
PACKAGES=(
  cmake ninja-build g++ pkgconf git
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-declarative-dev qt6-multimedia-dev qt6-svg-dev
  qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtquick
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-controls qml6-module-qtquick-dialogs qml6-module-qttest
  qml6-module-qt-labs-folderlistmodel
  qt6-qpa-plugins libqt6svg6 qt6-l10n-tools qt6-translations-l10n
  libssl-dev openssl libavahi-compat-libdnssd-dev libboost-dev qcoro-qt6-dev libicu-dev libxcb1-dev
  avahi-daemon dbus dbus-x11 libgtest-dev libgmock-dev
  xvfb xauth x11-utils imagemagick iproute2 curl python3 util-linux procps nftables
  clang clang-format libclang-rt-14-dev lld ccache fonts-material-design-icons-iconfont fonts-wqy-microhei sslscan
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && { echo "install-deps: everything is installed"; exit 0; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# Installing avahi-daemon or dbus would start them in the machine's own network; forbid
# service starts for the duration unless the administrator already has a policy in place,
# which is then left exactly as it is.
policy=${WENDARO_POLICY_RC_D:-/usr/sbin/policy-rc.d}
made_policy=0
cleanup() {
  local status=$?
  if [ "$made_policy" -eq 1 ]; then
    $SUDO rm -f "$policy" || true
  fi
  exit "$status"
}
trap cleanup EXIT
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  made_policy=1
  $SUDO chmod 755 "$policy"
fi

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
