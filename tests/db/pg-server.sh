#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL server of its own: pg-server.sh COMMAND...
# The server lives in a temporary folder, listens only on a socket there and is stopped
# on every path: when the command ends or fails, when this script is stopped, and, should
# this script be killed outright, by the kernel's parent-death signal.
#
# pg-server.sh --standby COMMAND... starts a primary and a standby that streams from it
# (made by pg_basebackup -R; the primary's pg_hba.conf allows local replication). The
# command finds the standby on VERR_PG_STANDBY_PORT of the same socket folder, and the
# primary's process in VERR_PG_PRIMARY_PID, to end it (SIGQUIT: an immediate shutdown)
# and promote the standby.
#
# The command finds the server through VERR_PG_HOST (the socket folder), VERR_PG_PORT and
# VERR_PG_USER (a superuser; local connections need no password, except for the role
# verr_password, whose password is "right", and the role verr_refused, which the server
# turns away). Where no server can be started the command still runs, with
# VERR_PG_UNAVAILABLE saying why, and its PostgreSQL tests skip; with VERR_PG_REQUIRED=1
# (as CI sets it) that is a failure instead.
set -euo pipefail
standby_mode=
if [ "${1:-}" = --standby ]; then standby_mode=1; shift; fi
command=("$@")
work=
server=
standby=

unavailable() {
  if [ "${VERR_PG_REQUIRED:-0}" = 1 ]; then
    echo "pg-server.sh: a PostgreSQL server is required and cannot be started: $*" >&2
    exit 1
  fi
  echo "pg-server.sh: no PostgreSQL server for the tests: $*" >&2
  cleanup
  trap - EXIT
  export VERR_PG_UNAVAILABLE="$*"
  exec "${command[@]}"
}
cleanup() {
  for pid in $standby $server; do
    kill -INT "$pid" 2>/dev/null || true  # a fast shutdown: sessions are ended
  done
  for pid in $standby $server; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

bindir=$(pg_config --bindir 2>/dev/null || true)
for candidate in "$bindir" $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$candidate/postgres" ] && [ -x "$candidate/initdb" ]; then bindir=$candidate; break; fi
done
[ -x "$bindir/postgres" ] || unavailable "the server programs (package postgresql) are not installed"

# The server refuses to run as root: there it runs as the package's own user, in a folder
# that user can reach.
as=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || unavailable "running as root and there is no user postgres"
  work=$(mktemp -d /tmp/verr-pg.XXXXXX) || unavailable "no temporary folder"
  chown postgres: "$work"
  as=(setpriv --reuid=postgres --regid=postgres --clear-groups)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/verr-pg.XXXXXX") || unavailable "no temporary folder"
fi
chmod 700 "$work"

if ! "${as[@]}" "$bindir/initdb" -D "$work/data" -U verr -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$work/initdb.log" 2>&1; then
  unavailable "initdb failed: $(tail -3 "$work/initdb.log" | tr '\n' ' ')"
fi
cat >"$work/data/pg_hba.conf" <<'EOF'
local all verr_refused reject
local all verr_password scram-sha-256
local all all trust
EOF
[ -z "$standby_mode" ] || echo "local replication verr trust" >>"$work/data/pg_hba.conf"
mkdir "$work/socket"
[ ${#as[@]} -eq 0 ] || chown postgres: "$work/socket"

# Started directly, not through pg_ctl, so that it stays this script's child and hears of its death.
"${as[@]}" setpriv --pdeathsig INT -- "$bindir/postgres" -D "$work/data" -k "$work/socket" \
  -c listen_addresses= -c port=5432 -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
  -c max_connections=40 -c shared_buffers=32MB >"$work/server.log" 2>&1 &
server=$!
ready=
for _ in $(seq 300); do
  if "$bindir/pg_isready" -q -h "$work/socket" -p 5432; then ready=1; break; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$ready" ] || unavailable "the server did not start: $(tail -3 "$work/server.log" | tr '\n' ' ')"

if [ -n "$standby_mode" ]; then
  if ! "${as[@]}" "$bindir/pg_basebackup" -h "$work/socket" -p 5432 -U verr -D "$work/standby" -R -X stream \
      --no-sync >"$work/basebackup.log" 2>&1; then
    unavailable "pg_basebackup failed: $(tail -3 "$work/basebackup.log" | tr '\n' ' ')"
  fi
  "${as[@]}" setpriv --pdeathsig INT -- "$bindir/postgres" -D "$work/standby" -k "$work/socket" \
    -c listen_addresses= -c port=5433 -c fsync=off -c max_connections=40 -c shared_buffers=32MB \
    >"$work/standby.log" 2>&1 &
  standby=$!
  ready=
  for _ in $(seq 300); do
    if "$bindir/pg_isready" -q -h "$work/socket" -p 5433; then ready=1; break; fi
    kill -0 "$standby" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$ready" ] || unavailable "the standby did not start: $(tail -3 "$work/standby.log" | tr '\n' ' ')"
  export VERR_PG_STANDBY_PORT=5433 VERR_PG_PRIMARY_PID=$server
fi

"$bindir/psql" -q -X -h "$work/socket" -p 5432 -U verr -d postgres -v ON_ERROR_STOP=1 >/dev/null <<'EOF'
CREATE ROLE verr_password LOGIN PASSWORD 'right';
CREATE ROLE verr_refused LOGIN;
EOF

export VERR_PG_HOST="$work/socket" VERR_PG_PORT=5432 VERR_PG_USER=verr
unset VERR_PG_UNAVAILABLE
# In the background, so that a signal to this script stops the command and the server at once.
"${command[@]}" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; exit 130' INT TERM HUP
wait "$child"
