# Timing helpers shared by the benchmark scripts (sourced, not run).
# They read the globals `rounds` and `runs`.

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs hyperfine ROUNDS times over the commands given as NAME COMMAND
# pairs, writing each round's medians to PREFIX.ROUND.csv, and prints
# "NAME MEDIAN_MS" for each name: the median of its round medians.
timed_rounds() {
  local prefix=$1 r n
  shift
  local args=()
  while [ $# -gt 0 ]; do args+=(-n "$1" "sh -c '$2'"); shift 2; done
  for r in $(seq "$rounds"); do
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-csv "$prefix.$r.csv" "${args[@]}" >/dev/null
  done
  for ((n = 1; n < ${#args[@]}; n += 3)); do
    printf '%s ' "${args[n]}"
    for r in $(seq "$rounds"); do awk -F, -v n="${args[n]}" '$1 == n { print $4 * 1000 }' "$prefix.$r.csv"; done |
      median | awk '{ printf "%.1f\n", $1 }'
  done
}
