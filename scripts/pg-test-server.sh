#!/usr/bin/env bash
# A throw-away PostgreSQL server for the server-store tests and the benchmarks: a fresh
# cluster in a temporary folder, reached only through a Unix socket in that folder, with a
# test role, a read-only role and a test database. As root the cluster belongs to an
# unprivileged user (postgres when there is one, else nobody), since the server refuses root.
#
# Sourced (test.sh): pg_test_server_start exports the settings below into the caller's
# environment; pg_test_server_stop stops the server and removes the folder (safe to call
# twice, or after a start that failed half-way).
# Executed, for benchmarks by hand:
#   eval "$(scripts/pg-test-server.sh start)"   ...   scripts/pg-test-server.sh stop
# and by the fault tests: halt FOLDER stops the server keeping its data, resume FOLDER starts
# it again on the same socket (a restart in the middle of a session).
#
# Exported: CATALOGO_TEST_PG_URI (names the database, socket folder and test role; the
# password comes from PGPASSFILE), CATALOGO_TEST_PG_USER, CATALOGO_TEST_PG_PASSWORD,
# CATALOGO_TEST_PG_READER_USER, CATALOGO_TEST_PG_READER_PASSWORD, PGPASSFILE, and
# CATALOGO_TEST_PG_DIR (the folder, for stop). Throw-away passwords, for tests only.

_pg_test_dir=""
_pg_test_bindir=""
_pg_test_owner=""

# The folder of initdb and pg_ctl: pg_config's, else the newest Debian cluster version's.
_pg_test_find_bindir() {
  local dir
  if command -v pg_config >/dev/null 2>&1; then
    dir=$(pg_config --bindir 2>/dev/null || true)
    if [[ -x "$dir/initdb" && -x "$dir/pg_ctl" && -x "$dir/psql" ]]; then
      echo "$dir"
      return 0
    fi
  fi
  for dir in $(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V -r); do
    if [[ -x "$dir/initdb" && -x "$dir/pg_ctl" && -x "$dir/psql" ]]; then
      echo "$dir"
      return 0
    fi
  done
  echo "pg-test-server: no PostgreSQL server binaries (initdb, pg_ctl); run make deps" >&2
  return 1
}

# Runs a command as the cluster's owner, from inside the cluster's folder (the server
# programs complain when they cannot read the current folder), with no terminal input.
_pg_test_as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    (cd "$_pg_test_dir" && runuser -u "$_pg_test_owner" -- "$@")
  else
    (cd "$_pg_test_dir" && "$@")
  fi
}

# A fresh folder under $1 for the cluster, its owner's, marked as ours for stop.
_pg_test_make_dir() {
  _pg_test_dir=$(mktemp -d "$1/catalogo-pg.XXXXXX") || return 1
  touch "$_pg_test_dir/.catalogo-pg-test-server"
  chmod 0700 "$_pg_test_dir"
  if [[ $(id -u) -eq 0 ]]; then
    chown "$_pg_test_owner" "$_pg_test_dir"
  fi
}

_pg_test_random_password() {
  od -An -tx1 -N18 /dev/urandom | tr -d ' \n'
}

pg_test_server_start() {
  _pg_test_bindir=$(_pg_test_find_bindir) || return 1
  if [[ $(id -u) -eq 0 ]]; then
    if getent passwd postgres >/dev/null; then _pg_test_owner=postgres; else _pg_test_owner=nobody; fi
  else
    _pg_test_owner=$(id -un)
  fi
  _pg_test_make_dir "${TMPDIR:-/tmp}" || return 1
  # A TMPDIR that only root may enter (/root/tmp, say) is no place for the owner's cluster.
  if [[ $(id -u) -eq 0 ]] && ! runuser -u "$_pg_test_owner" -- test -w "$_pg_test_dir" 2>/dev/null; then
    rm -rf "$_pg_test_dir"
    _pg_test_make_dir /tmp || return 1
  fi

  # A Mexican server's own collation as the database default, so that the store's keys are
  # shown not to depend on it; plain C.UTF-8 where the server was built without ICU.
  if ! _pg_test_as_owner "$_pg_test_bindir/initdb" -D "$_pg_test_dir/data" -U "$_pg_test_owner" -E UTF8 \
      --locale=C.UTF-8 --locale-provider=icu --icu-locale=es-MX --auth-local=peer --auth-host=reject \
      </dev/null >"$_pg_test_dir/initdb.log" 2>&1; then
    rm -rf "$_pg_test_dir/data"
    if ! _pg_test_as_owner "$_pg_test_bindir/initdb" -D "$_pg_test_dir/data" -U "$_pg_test_owner" -E UTF8 \
        --locale=C.UTF-8 --auth-local=peer --auth-host=reject </dev/null >>"$_pg_test_dir/initdb.log" 2>&1; then
      echo "pg-test-server: initdb failed:" >&2
      cat "$_pg_test_dir/initdb.log" >&2
      return 1
    fi
  fi

  # The owner logs in by peer (to set up the roles); everyone else by password.
  _pg_test_as_owner tee "$_pg_test_dir/data/pg_hba.conf" >/dev/null <<EOF
local all $_pg_test_owner peer
local all all scram-sha-256
EOF
  _pg_test_as_owner tee -a "$_pg_test_dir/data/postgresql.conf" >/dev/null <<EOF
listen_addresses = ''
unix_socket_directories = '$_pg_test_dir'
unix_socket_permissions = 0700
max_connections = 200
EOF

  if ! _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$_pg_test_dir/data" -l "$_pg_test_dir/server.log" \
      -w -t 60 start </dev/null >/dev/null; then
    echo "pg-test-server: the server did not start:" >&2
    cat "$_pg_test_dir/server.log" >&2
    return 1
  fi

  local password reader_password
  password=$(_pg_test_random_password)
  reader_password=$(_pg_test_random_password)
  # Passwords go through standard input, never on a command line.
  if ! _pg_test_as_owner "$_pg_test_bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$_pg_test_dir" -d postgres \
      >/dev/null <<EOF
\\set password '$password'
\\set reader_password '$reader_password'
CREATE ROLE catalogo_test LOGIN PASSWORD :'password';
CREATE ROLE catalogo_reader LOGIN PASSWORD :'reader_password';
CREATE DATABASE catalogo_test OWNER catalogo_test;
EOF
  then
    echo "pg-test-server: could not create the test role and database" >&2
    return 1
  fi

  (umask 077 && printf '*:*:*:catalogo_test:%s\n*:*:*:catalogo_reader:%s\n' "$password" "$reader_password" \
    >"$_pg_test_dir/pgpass")

  export CATALOGO_TEST_PG_DIR="$_pg_test_dir"
  export CATALOGO_TEST_PG_URI="postgresql:///catalogo_test?host=$_pg_test_dir&user=catalogo_test"
  export CATALOGO_TEST_PG_USER=catalogo_test
  export CATALOGO_TEST_PG_PASSWORD="$password"
  export CATALOGO_TEST_PG_READER_USER=catalogo_reader
  export CATALOGO_TEST_PG_READER_PASSWORD="$reader_password"
  export PGPASSFILE="$_pg_test_dir/pgpass"
}

pg_test_server_stop() {
  local dir=${_pg_test_dir:-${CATALOGO_TEST_PG_DIR:-}}
  [[ -n "$dir" && -f "$dir/.catalogo-pg-test-server" ]] || return 0
  _pg_test_dir=$dir
  if [[ -f "$dir/data/postmaster.pid" ]]; then
    [[ -n "$_pg_test_bindir" ]] || _pg_test_bindir=$(_pg_test_find_bindir) || true
    if [[ -z "$_pg_test_owner" ]]; then
      _pg_test_owner=$(stat -c %U "$dir")
    fi
    if ! _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop \
        </dev/null >/dev/null 2>&1; then
      # The server's own pid, written by it at start; nothing else is signalled.
      local pid
      pid=$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null || true)
      if [[ "$pid" =~ ^[0-9]+$ ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
  fi
  rm -rf "$dir"
  _pg_test_dir=""
  unset CATALOGO_TEST_PG_DIR
}

# pg_ctl on the cluster in $1 as its owner: stop (fast) or start.
_pg_test_ctl() {
  local dir=$1 action=$2
  [[ -f "$dir/.catalogo-pg-test-server" ]] || { echo "pg-test-server: $dir is not a test server" >&2; return 1; }
  _pg_test_bindir=$(_pg_test_find_bindir) || return 1
  _pg_test_owner=$(stat -c %U "$dir")
  if [[ $action == stop ]]; then
    _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop </dev/null >/dev/null
  else
    _pg_test_as_owner "$_pg_test_bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start </dev/null >/dev/null
  fi
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  case "${1:-}" in
    start)
      pg_test_server_start
      for name in CATALOGO_TEST_PG_DIR CATALOGO_TEST_PG_URI CATALOGO_TEST_PG_USER CATALOGO_TEST_PG_PASSWORD \
          CATALOGO_TEST_PG_READER_USER CATALOGO_TEST_PG_READER_PASSWORD PGPASSFILE; do
        printf 'export %s=%q\n' "$name" "${!name}"
      done
      ;;
    stop)
      _pg_test_dir=${2:-${CATALOGO_TEST_PG_DIR:-}}
      if [[ -z "$_pg_test_dir" ]]; then
        echo "pg-test-server: stop needs CATALOGO_TEST_PG_DIR or the folder as argument" >&2
        exit 1
      fi
      pg_test_server_stop
      ;;
    halt | resume)
      [[ -n "${2:-}" ]] || { echo "pg-test-server: $1 needs the folder" >&2; exit 1; }
      _pg_test_ctl "$2" "$([[ $1 == halt ]] && echo stop || echo start)"
      ;;
    *)
      echo "usage: $0 start|stop [folder] | halt|resume folder" >&2
      exit 2
      ;;
  esac
fi
