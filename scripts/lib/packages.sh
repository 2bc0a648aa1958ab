# shellcheck shell=bash
# Debian packages the builds need, and the function that installs the
# missing ones. Sourced by scripts/test and scripts/ordx.

# Everything the test suites build against (both compilers, GoogleTest,
# Google Benchmark, CLI11, nlohmann-json for ordx export, SQLite for the
# differential test; SQLite, LMDB, Berkeley DB and strace for the peer
# benchmark, bench/peers), and clang-tidy 14 for scripts/tidy.
# shellcheck disable=SC2034  # used by the scripts that source this file
packages=(cmake ninja-build g++ clang-14 libclang-rt-14-dev clang-tidy-14
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
          nlohmann-json3-dev
          libsqlite3-dev liblmdb-dev libdb-dev strace pkg-config make)

# What the command-line tool alone needs (a release build without tests).
# shellcheck disable=SC2034
tool_packages=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev)

# install_missing_packages <package...>: installs those of the packages
# named that dpkg does not list as installed, with sudo unless run as root.
install_missing_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' \
      || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
  fi
}
