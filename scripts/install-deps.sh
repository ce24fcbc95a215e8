#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing Quorailix needs, and the further
# packages named as arguments (the fuzzing script's compiler, say).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg-dev
  clang-format
  chromium chromium-driver python3-selenium
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# A background update or unattended upgrade may hold the package manager's locks when the set-up
# starts; wait up to ten minutes for them instead of failing at once. apt-get waits for the dpkg
# lock itself when given a timeout, but not for the package lists' lock that "update" takes, so
# "update" is tried again while that lock is what stops it.
lock_seconds=600
update_lists() {
  local waited=0 output
  while true; do
    if output=$("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$lock_seconds update -q 2>&1); then
      printf '%s\n' "$output"
      return 0
    fi
    if ! grep -q "Could not get lock" <<<"$output" || [ "$waited" -ge "$lock_seconds" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    [ "$waited" -eq 0 ] && echo "Waiting for the package manager's lock..." >&2
    sleep 5
    waited=$((waited + 5))
  done
}
update_lists
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$lock_seconds install -y -q \
  --no-install-recommends "${missing[@]}"
