#!/bin/sh
# Runs every fuzzing harness (or those named) for a set time each and
# reports, per harness, the executions made, their rate (inputs a second,
# as libFuzzer counts it) and the findings (crashes, hangs, sanitizer
# reports, out-of-memory). Exit status 1 when anything was found. Usage:
#   fuzz/run_fuzz.sh [-t seconds] [-j jobs] [-b build-dir] [harness ...]
# Defaults: 60 s per harness, 2 harnesses at a time, build-fuzz. The build
# directory must hold a fuzzing build (make fuzz makes it). Each harness
# works on a corpus of its own under <build-dir>/fuzz-run/, started from its
# seeds (fuzz/corpus) and regression inputs (fuzz/regressions); a finding's
# input is written to <build-dir>/fuzz-run/findings/<harness>/.
set -u
cd "$(dirname "$0")/.."
SECONDS_EACH=60
JOBS=2
BUILD=build-fuzz
while getopts t:j:b: opt; do
  case $opt in
    t) SECONDS_EACH=$OPTARG ;;
    j) JOBS=$OPTARG ;;
    b) BUILD=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
HARNESSES=${*:-$(ls fuzz/corpus)}
RUN="$(pwd)/$BUILD/fuzz-run"
mkdir -p "$RUN"

run_one() {
  h=$1
  exe="$BUILD/fuzz/fuzz_$h"
  [ -x "$exe" ] || { echo "$h: no program $exe" >"$RUN/$h.summary"; return; }
  corpus="$RUN/corpus/$h"
  # The files of each input are written and read again: memory is faster.
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then work="/dev/shm/kvl-fuzz-$$-$h"; else work="$RUN/work/$h"; fi
  findings="$RUN/findings/$h"
  rm -rf "$work" "$findings"
  mkdir -p "$corpus" "$work" "$findings"
  cp fuzz/corpus/"$h"/* "$corpus"/ 2>/dev/null
  [ -d fuzz/regressions/"$h" ] && cp fuzz/regressions/"$h"/* "$corpus"/ 2>/dev/null
  # A quarantine of 32 MB (the sanitizer's default is 256) still holds the
  # memory freed by hundreds of inputs; filling 256 MB of fresh pages took
  # most of a minute's run of the slower harnesses. ASAN_OPTIONS, when set,
  # is taken as it is. A reader's fatal stop prints its message; only
  # libFuzzer's and the sanitizers' lines matter in the log, so the
  # harness's own output goes.
  ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32} \
  KVL_FUZZ_WORKDIR="$work" "$exe" "$corpus" -max_total_time="$SECONDS_EACH" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -artifact_prefix="$findings/" \
    -print_final_stats=1 -close_fd_mask=1 >"$RUN/$h.log" 2>&1
  rm -rf "$work"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$RUN/$h.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$RUN/$h.log")
  found=$(ls "$findings" | wc -l)
  printf '%-22s %4ss %10s executions %7s/s %3s findings\n' "$h" "$SECONDS_EACH" "${execs:-?}" \
    "${rate:-?}" "$found" >"$RUN/$h.summary"
}

active=0
for h in $HARNESSES; do
  run_one "$h" &
  active=$((active + 1))
  if [ "$active" -ge "$JOBS" ]; then
    wait
    active=0
  fi
done
wait

status=0
for h in $HARNESSES; do
  cat "$RUN/$h.summary"
  if [ -n "$(ls "$RUN/findings/$h" 2>/dev/null)" ]; then
    status=1
    ls "$RUN/findings/$h" | sed 's/^/    /'
    echo "    log: $RUN/$h.log"
  fi
done
exit $status
