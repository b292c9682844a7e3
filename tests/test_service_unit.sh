#!/usr/bin/env bash
# The service unit as systemd reads it: `systemd-analyze verify` finds nothing to say about it
# (its exit code alone lets a misspelt value through: systemd only warns and ignores it), and
# its sandbox keeps the exposure that `systemd-analyze security` measures at 3.0 or lower, a
# limit that the same unit without its sandbox does exceed.
#
#   test_service_unit.sh UNIT_FILE PROGRAM MANPAGE
#
# PROGRAM (the built binary) stands in for /usr/bin/zorirederer and MANPAGE for the installed
# manual page, both of which verify looks for.
set -euo pipefail

unit=${1:?unit file}
program=$(realpath "${2:?program}")
manpage=${3:?manual page}
readonly THRESHOLD=30 # systemd-analyze counts exposure in tenths: 3.0

fail() {
  echo "BAŞARISIZ: $*" >&2
  exit 1
}
command -v systemd-analyze >/dev/null || fail "systemd-analyze bulunamadı (scripts/setup.sh kurar)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man/man1"
cp "$manpage" "$work/man/man1/zorirederer.1.gz"
sed "s|/usr/bin/zorirederer|$program|g" "$unit" >"$work/zorirederer.service"

# verify
if ! out=$(MANPATH=$work/man systemd-analyze verify "$work/zorirederer.service" 2>&1); then
  fail "systemd-analyze verify: $out"
fi
[ -z "$out" ] || fail "systemd-analyze verify uyardı: $out"

# security
report=$(systemd-analyze security --offline=true --threshold=$THRESHOLD \
  "$work/zorirederer.service" 2>&1) ||
  fail "systemd-analyze security eşiği ($THRESHOLD/10) aştı: $(echo "$report" | tail -n 1)"
echo "$report" | tail -n 1
# The same unit without its sandbox (everything from the sandbox heading to [Install]) is
# above the limit: the check measures the sandbox, not merely that the file parses.
sed '/^# --- Sandbox/,/^\[Install\]/{/^\[Install\]/!d}' "$work/zorirederer.service" \
  >"$work/bare.service"
grep -q '^SystemCallFilter' "$work/bare.service" && fail "korumasız kopya hâlâ korumalı"
if systemd-analyze security --offline=true --threshold=$THRESHOLD "$work/bare.service" \
  >"$work/bare.log" 2>&1; then
  fail "korumasız birim de eşiğin altında kaldı: $(tail -n 1 "$work/bare.log")"
fi
echo "korumasız: $(tail -n 1 "$work/bare.log")"
echo "birim testi tamam"
