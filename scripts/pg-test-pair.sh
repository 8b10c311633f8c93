#!/usr/bin/env bash
# A primary and a streaming standby on this machine, for the failover tests: the throw-away
# server of pg-test-server.sh as the primary, and a standby made from it with pg_basebackup
# in a folder inside the primary's, each reached only through a Unix socket of its own,
# replicating synchronously (synchronous_standby_names), so that a commit the primary
# acknowledges is on the standby too. The standby logs every connection it takes
# (standby/server.log), so that a test can tell when a client has tried it.
#
#   eval "$(scripts/pg-test-pair.sh start)"    the settings of pg-test-server.sh start, with
#                                              CATALOGO_TEST_PG_URI naming both servers
#                                              (target_session_attrs=read-write: whichever
#                                              takes writes) and CATALOGO_TEST_PG_STANDBY_DIR
#   scripts/pg-test-pair.sh halt FOLDER        stops the primary (fast), the standby left up
#   scripts/pg-test-pair.sh promote FOLDER     makes the standby the primary, waiting for it
#   scripts/pg-test-pair.sh stop FOLDER        stops both and removes the folder
#
# FOLDER is CATALOGO_TEST_PG_DIR, the primary's. Throw-away passwords, for tests only.

# shellcheck source=pg-test-server.sh
source "$(dirname "${BASH_SOURCE[0]}")/pg-test-server.sh"

# The standby's application name, which synchronous_standby_names waits for.
_pg_pair_standby_name=catalogo_standby

# psql on the server whose socket is in $1 as the cluster's owner; the rest are its options.
_pg_pair_psql() {
  local socket=$1
  shift
  _pg_test_as_owner "$_pg_test_bindir/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$socket" -d postgres "$@" </dev/null
}

pg_test_pair_start() {
  pg_test_server_start || return 1
  local primary=$_pg_test_dir
  local standby=$primary/standby
  # The owner may stream the primary's log over the local socket.
  echo "local replication $_pg_test_owner peer" | _pg_test_as_owner tee -a "$primary/data/pg_hba.conf" >/dev/null
  _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$primary/data" reload </dev/null >/dev/null || return 1

  _pg_test_as_owner mkdir -m 0700 "$standby" || return 1
  if ! _pg_test_as_owner "$_pg_test_bindir/pg_basebackup" -h "$primary" -U "$_pg_test_owner" -D "$standby/data" \
      -X stream -c fast </dev/null >"$standby/basebackup.log" 2>&1; then
    echo "pg-test-pair: pg_basebackup failed:" >&2
    cat "$standby/basebackup.log" >&2
    return 1
  fi
  _pg_test_as_owner tee -a "$standby/data/postgresql.conf" >/dev/null <<CONF
unix_socket_directories = '$standby'
log_connections = on
primary_conninfo = 'host=$primary user=$_pg_test_owner application_name=$_pg_pair_standby_name'
CONF
  _pg_test_as_owner touch "$standby/data/standby.signal"
  if ! _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$standby/data" -l "$standby/server.log" -w -t 60 start \
      </dev/null >/dev/null; then
    echo "pg-test-pair: the standby did not start:" >&2
    cat "$standby/server.log" >&2
    return 1
  fi

  # From now on a commit waits until the standby has it on disk.
  _pg_pair_psql "$primary" -c "ALTER SYSTEM SET synchronous_standby_names = '$_pg_pair_standby_name'" \
    -c "SELECT pg_reload_conf()" >/dev/null || return 1
  local state="" tries=0
  while [[ $state != sync ]]; do
    if ((tries++ >= 240)); then
      echo "pg-test-pair: the standby is not replicating synchronously (state '$state')" >&2
      return 1
    fi
    sleep 0.25
    state=$(_pg_pair_psql "$primary" -c \
      "SELECT sync_state FROM pg_stat_replication WHERE application_name = '$_pg_pair_standby_name'" || true)
  done

  export CATALOGO_TEST_PG_STANDBY_DIR="$standby"
  export CATALOGO_TEST_PG_URI="postgresql:///catalogo_test?host=$primary,$standby&user=catalogo_test&target_session_attrs=read-write"
}

# Stops the standby, then the primary with the folder (pg_test_server_stop).
pg_test_pair_stop() {
  local dir=$1
  [[ -f "$dir/.catalogo-pg-test-server" ]] || return 0
  if [[ -f "$dir/standby/data/postmaster.pid" ]]; then
    _pg_test_dir=$dir
    _pg_test_bindir=$(_pg_test_find_bindir) || true
    _pg_test_owner=$(stat -c %U "$dir")
    if ! _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$dir/standby/data" -m immediate -w -t 30 stop \
        </dev/null >/dev/null 2>&1; then
      local pid
      pid=$(head -n 1 "$dir/standby/data/postmaster.pid" 2>/dev/null || true)
      if [[ "$pid" =~ ^[0-9]+$ ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
  fi
  _pg_test_dir=$dir
  pg_test_server_stop
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  case "${1:-}" in
    start)
      if ! pg_test_pair_start; then
        pg_test_pair_stop "${_pg_test_dir:-}"
        exit 1
      fi
      for name in CATALOGO_TEST_PG_DIR CATALOGO_TEST_PG_STANDBY_DIR CATALOGO_TEST_PG_URI CATALOGO_TEST_PG_USER \
          CATALOGO_TEST_PG_PASSWORD CATALOGO_TEST_PG_READER_USER CATALOGO_TEST_PG_READER_PASSWORD PGPASSFILE; do
        printf 'export %s=%q\n' "$name" "${!name}"
      done
      ;;
    halt)
      [[ -n "${2:-}" ]] || { echo "pg-test-pair: halt needs the folder" >&2; exit 1; }
      _pg_test_ctl "$2" stop
      ;;
    promote)
      [[ -n "${2:-}" && -f "$2/.catalogo-pg-test-server" ]] || { echo "pg-test-pair: promote needs the folder" >&2; exit 1; }
      _pg_test_dir=$2
      _pg_test_bindir=$(_pg_test_find_bindir)
      _pg_test_owner=$(stat -c %U "$2")
      _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$2/standby/data" -w -t 60 promote </dev/null >/dev/null
      ;;
    stop)
      [[ -n "${2:-}" ]] || { echo "pg-test-pair: stop needs the folder" >&2; exit 1; }
      pg_test_pair_stop "$2"
      ;;
    *)
      echo "usage: $0 start | halt|promote|stop folder" >&2
      exit 2
      ;;
  esac
fi
