#!/bin/sh
# Runs the suite's programs on the bundled example, in a scratch directory.
set -e
BUILD=${1:-build}
echo "The programs are not built yet; nothing to run."
