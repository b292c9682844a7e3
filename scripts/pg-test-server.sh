#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server on a free loopback port for the tests.
#   source scripts/pg-test-server.sh; zr_pg_start; ...; zr_pg_stop
# Exports ZR_TEST_PGHOST, ZR_TEST_PGPORT and ZR_TEST_PGUSER for the test programs.

zr_pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && { echo "$d"; return; }; done
  return 1
}

zr_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

zr_pg_start() {
  local bin; bin=$(zr_pg_bin) || { echo "PostgreSQL sunucu programları bulunamadı" >&2; return 1; }
  ZR_PG_DIR=$(mktemp -d /tmp/zr-pg.XXXXXX)
  local runas=()
  if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root.
    chown postgres: "$ZR_PG_DIR"
    runas=(runuser -u postgres --)
  fi
  "${runas[@]}" "$bin/initdb" -D "$ZR_PG_DIR/data" -U zrtest -A trust -E UTF8 --no-locale >"$ZR_PG_DIR/initdb.log" 2>&1 \
    || { cat "$ZR_PG_DIR/initdb.log" >&2; return 1; }
  # Every loopback login is trusted but one role's, whose password the server really checks:
  # the tests of a refused login use it.
  cat >"$ZR_PG_DIR/data/pg_hba.conf" <<HBA
host all zrsifreli 127.0.0.1/32 scram-sha-256
host all zrsifreli ::1/128 scram-sha-256
local all all trust
host all all 127.0.0.1/32 trust
host all all ::1/128 trust
HBA
  local port; port=$(zr_free_port)
  "${runas[@]}" "$bin/pg_ctl" -D "$ZR_PG_DIR/data" -l "$ZR_PG_DIR/server.log" -w -t 60 \
    -o "-h 127.0.0.1 -p $port -k $ZR_PG_DIR -c fsync=off -c full_page_writes=off -c max_connections=200" start >/dev/null \
    || { cat "$ZR_PG_DIR/server.log" >&2; return 1; }
  psql -q -h 127.0.0.1 -p "$port" -U zrtest -d postgres \
    -c "CREATE ROLE zrsifreli LOGIN PASSWORD 'Dogru-Parola-1907'" >/dev/null || return 1
  export ZR_TEST_PGHOST=127.0.0.1 ZR_TEST_PGPORT=$port ZR_TEST_PGUSER=zrtest ZR_PG_DIR
  export ZR_TEST_PGPWUSER=zrsifreli ZR_TEST_PGPWPASSWORD=Dogru-Parola-1907
  echo "PostgreSQL test sunucusu 127.0.0.1:$port üzerinde çalışıyor"
}

zr_pg_stop() {
  [ -n "${ZR_PG_DIR:-}" ] && [ -d "$ZR_PG_DIR/data" ] || return 0
  local bin; bin=$(zr_pg_bin) || return 0
  local runas=()
  [ "$(id -u)" -eq 0 ] && runas=(runuser -u postgres --)
  "${runas[@]}" "$bin/pg_ctl" -D "$ZR_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$ZR_PG_DIR"
}
