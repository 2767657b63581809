# Installs the Debian packages named, only those missing. Source it and call
# `ensure_packages $MSIKIT_DEMO_PACKAGES` or `ensure_packages
# $MSIKIT_TEST_PACKAGES`.
#
# The demo's: the programs' build, and xvfb-run for the shell (the demo and
# the README's shell examples use it; it needs xauth beside xvfb).
MSIKIT_DEMO_PACKAGES="cmake make g++ tcl8.6-dev tk8.6-dev libgd-dev xvfb xauth"
# The suite's in one build folder, beyond those: GoogleTest, and strace,
# which fails chosen reads of a file in the tests of read errors. The
# README's line that installs them by hand names exactly these.
MSIKIT_SUITE_PACKAGES="$MSIKIT_DEMO_PACKAGES libgtest-dev strace"
# scripts/test's, beyond those: Clang and its sanitizer runtime, its second
# compiler.
MSIKIT_TEST_PACKAGES="$MSIKIT_SUITE_PACKAGES clang libclang-rt-14-dev"

ensure_packages() {
  local missing="" p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=" $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
}
