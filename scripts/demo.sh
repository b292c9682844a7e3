#!/usr/bin/env bash
# Installs what is needed, builds, and runs the program's main job on the embedded SQLite default:
# a demo customs database in ./demo, one check, the mails left as .eml files in ./demo/outbox.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target zorirederer
./build/src/zorirederer --demo "${1:-demo}"
