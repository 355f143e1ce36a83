# What a benchmark script needs (sourced, not run).

# ensure_needs SCRIPT NEED...: each NEED is "THING:PACKAGE", THING a command
# on PATH or an absolute path that must exist, PACKAGE the Debian package
# that brings it. Installs the missing packages when run as root with
# apt-get at hand; otherwise prints the apt-get line and exits with 1.
ensure_needs() {
  local script=$1 n thing
  shift
  local missing=()
  for n in "$@"; do
    thing=${n%%:*}
    if [[ $thing == /* ]]; then [ -e "$thing" ] && continue; else command -v "$thing" >/dev/null && continue; fi
    missing+=("${n##*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "$script: missing packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# build_release_tools BUILD: builds the release triemill and trielook of
# this repository in BUILD (at most 4 jobs) and sets $triemill and
# $trielook to them.
build_release_tools() {
  local build=$1 repo
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  echo "Building the release binaries in $build"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target triemill trielook >/dev/null
  triemill=$build/triemill
  trielook=$build/trielook
}
