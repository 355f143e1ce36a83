#!/usr/bin/env bash
# The short fuzz run of the test suite: builds the fuzz targets with
# clang++ in a build directory of its own, then for each target runs every
# saved regression input once and fuzzes for SECONDS on a copy of its seeds.
# Fails on any fault a target reports or any crash.
#
#   fuzz/run_short.sh SOURCE_DIR WORK_DIR [SECONDS]
#
# The targets and their directories (seeds in fuzz/corpus*, regressions in
# fuzz/regressions*):
#   compile_fuzzer    corpus            regressions
#   encoding_fuzzer   corpus-encoding   regressions-encoding
#   user_list_fuzzer  corpus-user-list  regressions-user-list
#   look_fuzzer       corpus-look       regressions-look
#
# Without clang++ or libFuzzer it exits with 77 (a skipped test), except
# under CI=true, where a missing fuzzer is a failure.
set -uo pipefail

src=${1:?source directory}
work=${2:?work directory}
seconds=${3:-30}
targets=(compile:corpus:regressions encoding:corpus-encoding:regressions-encoding
         user_list:corpus-user-list:regressions-user-list look:corpus-look:regressions-look)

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

echo "== building the fuzz targets in $work/build"
cmake -S "$src" -B "$work/build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRIEMILL_FUZZ=ON -DTRIEMILL_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "${t%%:*}_fuzzer"); done
cmake --build "$work/build" "${build_targets[@]}" -j"$(nproc)" >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; exit 1; }

for t in "${targets[@]}"; do
  IFS=: read -r name seeds saved <<<"$t"
  fuzzer="$work/build/fuzz/${name}_fuzzer"
  log="$work/$name"

  # Saved regressions: each input once.
  mapfile -t regressions < <(find "$src/fuzz/$saved" -type f ! -name README.md 2>/dev/null | sort)
  if [ "${#regressions[@]}" -gt 0 ]; then
    echo "== ${name}_fuzzer: ${#regressions[@]} regression inputs"
    "$fuzzer" -error_exitcode=1 "${regressions[@]}" >"$log-regressions.log" 2>&1 ||
      { tail -40 "$log-regressions.log"; echo "fuzz/run_short.sh: a regression input of ${name}_fuzzer fails"; exit 1; }
  fi

  # A fresh copy of the seeds.
  corpus="$work/corpus-$name"
  rm -rf "$corpus" && mkdir -p "$corpus" || exit 1
  cp "$src/fuzz/$seeds"/* "$corpus"/ || exit 1

  echo "== ${name}_fuzzer: fuzzing for $seconds s on $(ls "$corpus" | wc -l) corpus inputs"
  mkdir -p "$work/artifacts-$name"
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -error_exitcode=1 \
    -timeout_exitcode=1 -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/" "$corpus" \
    >"$log-fuzz.log" 2>&1)
  status=$?
  grep -E '^#[0-9]+.*DONE' "$log-fuzz.log" | tail -1
  if [ "$status" -ne 0 ]; then
    tail -15 "$log-fuzz.log"
    echo "fuzz/run_short.sh: ${name}_fuzzer found a fault (exit $status); inputs in $work/artifacts-$name/"
    grep -m5 -E "${name}_fuzzer:|ERROR:|SUMMARY" "$log-fuzz.log"
    exit 1
  fi
done
echo "fuzz/run_short.sh: no fault found"
