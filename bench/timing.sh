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

# Puts the text of the file SECTION in RESULTS in place of the part that
# begins with a line matching the awk pattern HEADING and ends before the
# next line matching END, or appends it; WORK is a scratch folder.
replace_section() {
  local results=$1 heading=$2 end=$3 section=$4 work=$5
  touch "$results"
  awk -v section="$section" -v heading="$heading" -v end="$end" '
    $0 ~ heading { while ((getline line < section) > 0) print line; skipping = 1; done = 1; next }
    skipping && $0 ~ end { skipping = 0; print "" }
    !skipping { print }
    END { if (!done) { print ""; while ((getline line < section) > 0) print line } }
  ' "$results" >"$work/RESULTS.md"
  cp "$work/RESULTS.md" "$results"
}

# Prints "USER_MS SYSTEM_MS" for the command NAME timed by timed_rounds
# PREFIX: the medians over the rounds of hyperfine's mean user and system
# CPU time of the command's runs.
cpu_of() {
  local prefix=$1 name=$2 r user="" system=""
  for r in $(seq "$rounds"); do
    awk -F, -v n="$name" '$1 == n { printf "%s %s\n", $5 * 1000, $6 * 1000 }' "$prefix.$r.csv"
  done >"$prefix.$name.cpu"
  user=$(cut -d' ' -f1 "$prefix.$name.cpu" | median)
  system=$(cut -d' ' -f2 "$prefix.$name.cpu" | median)
  printf '%.1f %.1f\n' "$user" "$system"
}
