#!/usr/bin/env bash
# Runs tests the way a busy machine runs them, for a test that waits in real time before it lands: its verdict
# must not depend on how fast the machine is (docs/developing.md).
#
#   scripts/stress.sh [options] FILTER [RUNS]
#
# FILTER is a googletest filter ('LongReplyTest.*:CommandServerTest.OutOfFiles*'); RUNS (default 100) is how
# many times each round runs the test programs that hold the named tests, with that filter:
#   1. beside a busy loop on every processor, RUNS runs, several at once;
#   2. on four processors (taskset), beside the same busy loops: the whole suite of each such program (its
#      CTest label) at three times as many CTest jobs as processors, while the RUNS runs go on beside it on the
#      same four, several at once.
# Each failed run of a test counts as a failure (a test that fails twice counts twice), and so does a run that
# ended without its summary (a crash, a time-out); every failure is printed with its message and its log, and
# the script exits 1 when there was any. Skips are counted and printed with their reasons: a skip is a run in
# which the machine gave the test no verdict, and a test that skips in most runs tests nothing.
#
# Options:
#   --build          first builds the test programs it needs in build/ (they are looked for there)
#   --build-dir=DIR  the build folder whose test programs run (default $SUDORA_STRESS_BUILD, else build/)
#   --jobs=N         runs at once in each round (default half the processors, at least two)
#   --suites=N       runs of the whole suite in the second round (default 1)
#   --files=N        the soft limit of open files of the runs (default 1024, a login shell's)
#   --timeout=S      a run still going after S seconds is ended and counted a failure (default 1800)
#   --no-suite       the first round alone
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD

usage() { sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }

build=0
dir=${SUDORA_STRESS_BUILD:-build}
processors=$(nproc)
jobs=$(( processors / 2 > 2 ? processors / 2 : 2 ))
suites=1
files=1024
timeout=1800
suite=1
positional=()
for argument in "$@"; do
  case "$argument" in
    --build) build=1 ;;
    --build-dir=*) dir=${argument#*=} ;;
    --jobs=*) jobs=${argument#*=} ;;
    --suites=*) suites=${argument#*=} ;;
    --files=*) files=${argument#*=} ;;
    --timeout=*) timeout=${argument#*=} ;;
    --no-suite) suite=0 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $argument" >&2; usage ;;
    *) positional+=("$argument") ;;
  esac
done
[ ${#positional[@]} -ge 1 ] && [ ${#positional[@]} -le 2 ] || usage
filter=${positional[0]}
runs=${positional[1]:-100}
case "$dir" in /*) ;; *) dir=$top/$dir ;; esac

if [ "$build" = 1 ]; then
  dir=$top/build
  cmake -S . -B build -G Ninja >/dev/null || exit 1
  mapfile -t programs < <(cmake --build build --target help | sed -n 's/^\([a-z_]*_tests\): .*/\1/p')
  cmake --build build -j "$processors" --target "${programs[@]}" || exit 1
fi

# The test programs that hold tests of the filter, and the CTest label of each (its folder).
programs=()
labels=()
for program in "$dir"/tests/*_tests; do
  [ -x "$program" ] || continue
  if "$program" --gtest_list_tests --gtest_filter="$filter" 2>/dev/null | grep -q '^  '; then
    programs+=("$program")
    name=$(basename "$program" _tests)
    labels+=("${name//_//}")
  fi
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "no test of $dir/tests matches '$filter' (build it first, or name the build folder)" >&2
  exit 2
fi
named=0
for program in "${programs[@]}"; do
  count=$("$program" --gtest_list_tests --gtest_filter="$filter" | grep -c '^  ')
  named=$(( named + count ))
done

logs=$(mktemp -d "${TMPDIR:-/tmp}/sudora-stress.XXXXXX")
echo "$named tests of '$filter' in ${programs[*]##*/}; $runs runs a round, $jobs at once; logs in $logs"

# Every process started here leads a group of its own, ended here by its id: the busy loops, the runs still going.
set -m
busy=()
running=()
stopAll() {
  for pid in "${running[@]}" "${busy[@]}" ${suitePid:+"$suitePid"}; do
    kill -- -"$pid" 2>/dev/null
  done
}
trap 'stopAll; exit 130' INT TERM
trap stopAll EXIT

for ((cpu = 0; cpu < processors; cpu++)); do
  taskset -c "$cpu" bash -c 'while :; do :; done' &
  busy+=($!)
done

ulimit -S -n "$files" || exit 1

# One run of every program with the filter, on the processors given, in a folder of its own (a test may leave
# files in its working folder), ended at the time-out; the exit status goes to LOG.status.
runOnce() {
  local log=$1 cpus=$2 status=0 work code
  work=$(mktemp -d "$logs/work.XXXXXX")
  for program in "${programs[@]}"; do
    (cd "$work" && timeout --foreground -k 10 "$timeout" taskset -c "$cpus" "$program" --gtest_filter="$filter" >>"$log" 2>&1)
    code=$?
    [ $code -ne 0 ] && status=$code
    [ $code -ge 124 ] && echo "the run stopped with status $code (its time-out, or a signal)" >>"$log"
  done
  rm -rf "$work"
  echo "$status" >"$log.status"
}

# RUNS runs, JOBS at once, on the processors given; returns once all have ended.
runMany() {
  local round=$1 cpus=$2 alive pid
  for ((i = 1; i <= runs; i++)); do
    for (( ; ; )); do
      alive=()
      for pid in "${running[@]}"; do
        kill -0 "$pid" 2>/dev/null && alive+=("$pid")
      done
      running=("${alive[@]}")
      [ ${#running[@]} -lt "$jobs" ] && break
      wait -n 2>/dev/null
    done
    runOnce "$logs/$round-$i.log" "$cpus" &
    running+=($!)
  done
  for pid in "${running[@]}"; do
    wait "$pid" 2>/dev/null
  done
  running=()
}

# The failures and skips of a round's logs: counts on the first line, then each with its message.
failures=0
report() {
  local round=$1
  local failed=0 skipped=0 ran=0
  local lines=()
  for log in "$logs/$round"-*.log; do
    [ -e "$log" ] || continue
    ran=$(( ran + $(grep -c '^\[       OK \]\|^\[  FAILED  \] .* ([0-9]* ms)$\|^\[  SKIPPED \] .* ([0-9]* ms)$' "$log") ))
    local f s
    f=$(grep -c '^\[  FAILED  \] .* ([0-9]* ms)$' "$log")
    s=$(grep -c '^\[  SKIPPED \] .* ([0-9]* ms)$' "$log")
    if [ "$f" -eq 0 ] && [ "$(cat "$log.status" 2>/dev/null || echo 1)" -ne 0 ]; then
      f=1  # ended without a test's failure: crashed, or stopped at the time-out
      lines+=("$(basename "$log"): ended with status $(cat "$log.status" 2>/dev/null || echo '?'), last lines:"
              "$(tail -n 5 "$log" | sed 's/^/    /')")
    fi
    failed=$(( failed + f ))
    skipped=$(( skipped + s ))
    if [ "$f" -gt 0 ] || [ "$s" -gt 0 ]; then
      # Each failed or skipped test with the lines it printed between its start and its end.
      while IFS= read -r line; do lines+=("$line"); done < <(awk -v file="$(basename "$log")" '
        /^\[ RUN      \]/ { name = $4; body = ""; next }
        /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { printf "%s: FAILED %s\n%s", file, name, body; next }
        /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { printf "%s: skipped %s\n%s", file, name, body; next }
        /^\[/ { next }
        { body = body "    " $0 "\n" }' "$log")
    fi
  done
  echo "== $round: $ran test runs, $failed failed, $skipped skipped"
  [ ${#lines[@]} -gt 0 ] && printf '%s\n' "${lines[@]}"
  failures=$(( failures + failed ))
}

echo "== round 1: beside a busy loop on each of the $processors processors"
runMany round1 "0-$(( processors - 1 ))"
report round1

if [ "$suite" = 1 ]; then
  four=$(( processors < 4 ? processors : 4 ))
  cpus="0-$(( four - 1 ))"
  ctestJobs=$(( 3 * four ))
  echo "== round 2: on processors $cpus beside the busy loops, the suites of ${labels[*]} at $ctestJobs CTest jobs," \
       "$suites time(s), and the runs beside them"
  (
    for ((n = 1; n <= suites; n++)); do
      for label in "${labels[@]}"; do
        (cd "$dir" && taskset -c "$cpus" ctest -L "^${label}\$" -j "$ctestJobs" --output-on-failure \
           --timeout "$timeout" >"$logs/suite-$n-${label//\//_}.txt" 2>&1)
      done
    done
  ) &
  suitePid=$!
  runMany round2 "$cpus"
  wait "$suitePid"
  suitePid=
  report round2
  suiteFailed=0
  for text in "$logs"/suite-*.txt; do
    [ -e "$text" ] || continue
    mapfile -t failed < <(sed -n '/The following tests FAILED:/,$p' "$text" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\)$/\1/p')
    suiteFailed=$(( suiteFailed + ${#failed[@]} ))
    for test in "${failed[@]}"; do
      echo "$(basename "$text"): FAILED $test"
    done
    grep -h '^[0-9]*% tests passed' "$text" | sed "s/^/$(basename "$text"): /"
  done
  echo "== the suites: $suiteFailed failed (their output in $logs/suite-*.txt)"
  failures=$(( failures + suiteFailed ))
fi

echo "== $failures failures"
if [ "$failures" -eq 0 ]; then
  rm -rf "$logs"
  exit 0
fi
echo "logs kept in $logs"
exit 1
