#!/usr/bin/env bash
# Installs what is needed, builds, starts the test servers and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2

source scripts/pg-test-server.sh
trap zr_pg_stop EXIT
zr_pg_start

# Test programs that share no port or file run two at a time; each makes its own databases and
# starts its own SMTP peer on a free port.
ctest --preset default -j 2 "$@"
