#!/usr/bin/env bash
# The short fuzz run of the test suite: builds the fuzz target with clang++
# in a build directory of its own, runs every saved regression input once,
# then fuzzes for SECONDS on a copy of the corpus (fuzz/corpus/). Fails on
# any fault the target reports or any crash.
#
#   fuzz/run_short.sh SOURCE_DIR WORK_DIR [SECONDS]
#
# Without clang++ or libFuzzer it exits with 77 (a skipped test), except
# under CI=true, where a missing fuzzer is a failure.
set -uo pipefail

src=${1:?source directory}
work=${2:?work directory}
seconds=${3:-60}

missing() {
  echo "fuzz/run_short.sh: $1"
  echo "  (Debian: apt-get install clang libclang-rt-14-dev)"
  if [ "${CI:-}" = true ]; then
    echo "fuzz/run_short.sh: failing, since CI=true"
    exit 1
  fi
  echo "fuzz/run_short.sh: skipped"
  exit 77
}

command -v clang++ >/dev/null 2>&1 || missing "clang++ not found"
mkdir -p "$work" || exit 1
probe="$work/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe"
clang++ -fsanitize=fuzzer,address,undefined "$probe" -o "$work/probe" >"$work/probe.log" 2>&1 ||
  missing "clang++ cannot link a libFuzzer target with ASan and UBSan (see $work/probe.log)"

echo "== building the fuzz target in $work/build"
cmake -S "$src" -B "$work/build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRIEMILL_FUZZ=ON -DTRIEMILL_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --target compile_fuzzer -j"$(nproc)" >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; exit 1; }
fuzzer="$work/build/fuzz/compile_fuzzer"

# Saved regressions: each input once.
mapfile -t regressions < <(find "$src/fuzz/regressions" -type f ! -name README.md 2>/dev/null | sort)
if [ "${#regressions[@]}" -gt 0 ]; then
  echo "== ${#regressions[@]} regression inputs"
  "$fuzzer" -error_exitcode=1 "${regressions[@]}" >"$work/regressions.log" 2>&1 ||
    { tail -40 "$work/regressions.log"; echo "fuzz/run_short.sh: a regression input fails"; exit 1; }
fi

# A fresh copy of the corpus.
corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus" || exit 1
cp "$src"/fuzz/corpus/* "$corpus"/ || exit 1

echo "== fuzzing for $seconds s on $(ls "$corpus" | wc -l) corpus inputs"
mkdir -p "$work/artifacts"
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -error_exitcode=1 \
  -timeout_exitcode=1 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$corpus" \
  >"$work/fuzz.log" 2>&1
status=$?
tail -15 "$work/fuzz.log"
if [ "$status" -ne 0 ]; then
  echo "fuzz/run_short.sh: the fuzzer found a fault (exit $status); inputs in $work/artifacts/"
  grep -m5 -E 'compile_fuzzer:|ERROR:|SUMMARY' "$work/fuzz.log"
  exit 1
fi
echo "fuzz/run_short.sh: no fault found"
