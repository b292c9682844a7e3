#!/bin/bash
# Builds the benchmarks (the default preset is a Release build) and runs them on SQLite and on a throw-away PostgreSQL server;
# prints their figures and ratios. Nothing checks the results.
#
#   bench/run.sh [RECORDS=100000] [MAILS=1000]
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target bench_scan bench_drain bench_report bench_web -j 2 >/dev/null
source scripts/pg-test-server.sh
trap zr_pg_stop EXIT
zr_pg_start
echo "== P1: scan of ${1:-100000} open records, none due"
build/bench/bench_scan "${1:-100000}" both
echo "== P2: drain of ${2:-1000} queued mails into smtp-sink"
build/bench/bench_drain "${2:-1000}" both
echo "== P3: balance list of one declaration, 1000 items x 10 closings"
build/bench/bench_report 1000 10 3
echo "== P4: web console, 50 clients polling during checks of ${1:-100000} open records"
build/bench/bench_web "${1:-100000}" 50 1000 3 30 sqlite
