#!/bin/sh
# Bit-identity check of korvel's results: builds a Release korvel and the
# flow_bench driver from the working tree and from a reference revision, runs
# both on the same projects and compares every file they write byte for byte
# (the CPU-time file and the console's CPU-time line aside), and the bit hash
# of the flow state after every step that flow_bench prints.
#
#   sh bench/identical.sh [REV]     (default REV: where this branch left main)
#
# The reference is built from `git archive REV` with the working tree's bench/
# laid over it (the same project generators and driver on both sides), once
# per revision, and its results are kept under build-identical/. Projects:
#   prism-diffusion, prism-dynamic  1500-node channel, adjustment and event,
#                                   initial conditions written as type 1
#   prism-from-ic                   the diffusion event again from that file
#   prism-sed-culvert               300 nodes, culvert, sediment, dynamic
#                                   wave, friction weight from the depth
#   network-dynamic, network-theta  junction (with a lowered inflowing end),
#                                   culvert, lateral inflow, sediment
# all with result text files of every variable; then flow_bench with and
# without a culvert. Exit status 0 when everything is identical.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build-identical
REV=${1:-$(git -C "$ROOT" merge-base HEAD main)}
SHA=$(git -C "$ROOT" rev-parse --verify "$REV^{commit}")
mkdir -p "$OUT"

# build <source dir> <build dir>: Release korvel and flow_bench.
build() {
  { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF &&
    cmake --build "$2" --target korvel flow_bench -j "${JOBS:-3}"; } >"$2.log" 2>&1 ||
    { tail -n 30 "$2.log"; echo "build of $1 failed"; exit 1; }
}

# run_cases <build dir> <results dir>
run_cases() {
  korvel=$1/model/korvel
  res=$2
  rm -rf "$res"
  mkdir -p "$res"
  one() {  # one <case> <generator> <arguments...>
    name=$1
    gen=$2
    shift 2
    mkdir "$res/$name"
    (cd "$res/$name" && python3 "$ROOT/bench/$gen" "$@" &&
     "$korvel" p.prj >console.txt 2>&1 || { echo "$name: korvel failed"; exit 1; }
     sed -i '/Approximate CPU time/d' console.txt
     rm -f kvl_cpu.txt)
  }
  one prism-diffusion make_prismatic.py 1500 100 DIFFUSION 1 ic1 results
  one prism-dynamic make_prismatic.py 1500 100 DYNAMIC 1 ic1 results
  mkdir "$res/prism-from-ic"
  cp "$res/prism-diffusion/ic.bin" "$res/prism-from-ic/"
  (cd "$res/prism-from-ic" && python3 "$ROOT/bench/make_prismatic.py" 1500 100 DIFFUSION 2 ic1 results &&
   "$korvel" p.prj >console.txt 2>&1 || { echo "prism-from-ic: korvel failed"; exit 1; }
   sed -i '/Approximate CPU time/d' console.txt
   rm -f kvl_cpu.txt)
  one prism-sed-culvert make_prismatic.py 300 100 DYNAMIC 1 sediment culvert ic1 results theta
  one network-dynamic make_network.py DYNAMIC 1 sediment ic1 results
  one network-theta make_network.py DIFFUSION 1 sediment ic1 results theta
  # The driver's timings differ from run to run; its hashes must not.
  "$1/bench/flow_bench" 1500 100 0.001 300 360 hash | grep hash >"$res/flow_bench.txt"
  "$1/bench/flow_bench" 600 100 0.001 300 200 culvert hash | grep hash >>"$res/flow_bench.txt"
}

# A reference per revision and per state of the bench files that make it.
REFDIR=$OUT/ref-$SHA-$(cd "$ROOT/bench" && cat CMakeLists.txt flow_bench.cpp make_*.py | cksum | cut -d' ' -f1)
if [ ! -f "$REFDIR/done" ]; then
  echo "reference: building $SHA"
  rm -rf "$REFDIR" "$OUT/src-$SHA"
  mkdir -p "$OUT/src-$SHA"
  git -C "$ROOT" archive "$SHA" | tar -x -C "$OUT/src-$SHA"
  rm -rf "$OUT/src-$SHA/bench"
  cp -R "$ROOT/bench" "$OUT/src-$SHA/bench"
  build "$OUT/src-$SHA" "$OUT/build-ref-$SHA"
  run_cases "$OUT/build-ref-$SHA" "$REFDIR"
  touch "$REFDIR/done"
fi

echo "working tree: building"
build "$ROOT" "$OUT/build-cur"
run_cases "$OUT/build-cur" "$OUT/cur"
touch "$OUT/cur/done"

if diff -r -q "$REFDIR" "$OUT/cur"; then
  echo "identical: every file of $(find "$REFDIR" -type f | wc -l) matches $SHA"
else
  echo "DIFFERENT from $SHA"
  exit 1
fi
