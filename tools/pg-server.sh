#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: its own temporary folder, listening on a Unix socket
# in that folder only, trusting that socket. The socket folder is also the host name clients use.
#
#   pg-server.sh start [FILE]   new server; prints the socket folder (and writes it into FILE; when
#                               no server can be had, FILE gets "!" and the reason, and it exits 0);
#                               with ORLAKT_PG_DURABLE=1 one that syncs to disk (see pg_start)
#   pg-server.sh stop DIR|FILE  stops it and removes its folder
#   pg-server.sh halt DIR       stops it at once, as a crash would (the folder stays)
#   pg-server.sh resume DIR     starts a halted server again on the same folder
#
# As root (CI) the cluster belongs to the unprivileged `postgres` user, since PostgreSQL refuses to
# run as root. Without the server programs it says why; the tests then skip with that reason.
set -euo pipefail

say() { echo "pg-server: $*" >&2; }

pgbin=""
for v in 15 16 17 14 13; do
  [ -x "/usr/lib/postgresql/$v/bin/initdb" ] && { pgbin=/usr/lib/postgresql/$v/bin; break; }
done
if [ -z "$pgbin" ] && command -v initdb >/dev/null 2>&1; then
  pgbin=$(dirname "$(command -v initdb)")
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

dir_of() {
  if [ -f "$1" ]; then cat "$1"; else echo "$1"; fi
}

# It names a standby that never connects, and commits wait for none unless a session asks to
# (synchronous_commit local is what "on" does without a standby): the tests make a COMMIT that has
# stored its change wait there, and end the connection before its answer. With ORLAKT_PG_DURABLE=1
# at start (the benchmarks) it syncs to disk as a real server does: fsync and synchronous_commit on,
# no standby named; a resumed server keeps what it started with.
pg_start() {
  if [ -f "$1/durable" ]; then
    as_owner "$pgbin/pg_ctl" -D "$1/data" -l "$1/log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$1' -c max_connections=200 -c fsync=on" \
      -o "-c synchronous_commit=on -c full_page_writes=on" \
      start >/dev/null
    return
  fi
  as_owner "$pgbin/pg_ctl" -D "$1/data" -l "$1/log" -w -t 30 \
    -o "-c listen_addresses='' -c unix_socket_directories='$1' -c max_connections=200 -c fsync=off" \
    -o "-c synchronous_standby_names=orlakt_no_standby -c synchronous_commit=local" \
    start >/dev/null
}

case "${1:-}" in
  start)
    file=${2:-}
    [ -n "$file" ] && rm -f "$file"
    fail() {
      say "$*"
      if [ -n "$file" ]; then echo "!$*" >"$file"; exit 0; fi
      exit 2
    }
    [ -n "$pgbin" ] || fail "PostgreSQL server programs are not installed (package postgresql)"
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
      fail "there is no postgres user to run the server as"
    fi
    d=$(mktemp -d /tmp/orlakt-pg.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$d"
    chmod 755 "$d"
    if ! as_owner "$pgbin/initdb" -D "$d/data" -A trust -U orlakt -E UTF8 --locale=C.UTF-8 \
         --no-instructions >"$d/initdb.log" 2>&1; then
      cat "$d/initdb.log" >&2; rm -rf "$d"; fail "initdb failed"
    fi
    [ "${ORLAKT_PG_DURABLE:-}" = 1 ] && touch "$d/durable"
    if ! pg_start "$d"; then
      cat "$d/log" >&2; rm -rf "$d"; fail "the server did not start"
    fi
    [ -n "$file" ] && echo "$d" >"$file"
    echo "$d"
    ;;
  stop)
    d=$(dir_of "${2:?socket folder or file}")
    [ -f "$2" ] && rm -f "$2"
    case "$d" in /tmp/orlakt-pg.*) ;; *) exit 0 ;; esac  # only a folder this script made
    [ -d "$d/data" ] || exit 0
    as_owner "$pgbin/pg_ctl" -D "$d/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$d"
    exit 0
    ;;
  halt)
    d=$(dir_of "${2:?socket folder}")
    as_owner "$pgbin/pg_ctl" -D "$d/data" -m immediate -w stop >/dev/null
    ;;
  resume)
    d=$(dir_of "${2:?socket folder}")
    pg_start "$d"
    ;;
  *)
    echo "usage: $0 start [FILE] | stop DIR|FILE | halt DIR | resume DIR" >&2
    exit 64
    ;;
esac
