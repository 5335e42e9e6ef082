#!/bin/sh
# A PostgreSQL server of Debian's postgresql package for the tests, in a
# folder of the build tree, listening on 127.0.0.1:PORT only.
# Usage: postgres_server.sh start DIR PORT | stop DIR
#
# start makes the cluster once (initdb), starts it and waits until it answers,
# then makes the tests' database (thermal_test) and a role that must give a
# password (thermal_password, password "thermal-right-password") to test
# refused logins, and DIR/pgpass, a password file for it. Every other login from 127.0.0.1 is trusted. A server left
# running in DIR by an earlier run is stopped first.
set -eu
action=$1
dir=$2

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "postgres_server.sh: no PostgreSQL server: install postgresql (scripts/install-deps.sh)" >&2
  exit 1
fi

# The server refuses to run as root: as root, the cluster belongs to the
# user postgres and runs as it.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

data=$dir/data
case $action in
start)
  port=$3
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd) # the server takes the socket's folder from its data folder
  data=$dir/data
  [ "$(id -u)" -ne 0 ] || chown postgres "$dir"
  if [ -f "$data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
  fi
  if [ ! -f "$data/PG_VERSION" ]; then
    rm -rf "$data"
    as_server "$bin/initdb" -D "$data" -A trust -U postgres --no-sync >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # First match wins: the role with a password, then everyone else.
    as_server sh -c "cat >'$data/pg_hba.conf'" <<EOF
local all all trust
host all thermal_password 127.0.0.1/32 scram-sha-256
host all all 127.0.0.1/32 trust
EOF
  fi
  # fsync off: the cluster is thrown away with the build tree.
  if ! as_server "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 30 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=50" \
    start >/dev/null; then
    echo "postgres_server.sh: the server did not start on 127.0.0.1:$port (is the port taken?" \
      "THERMAL_TEST_POSTGRES_PORT chooses another); its log:" >&2
    tail -n 20 "$dir/server.log" >&2
    exit 1
  fi
  # pg_ctl -w returns once the server accepts connections; pg_isready says
  # so for the address the tests use.
  "$bin/pg_isready" -q -h 127.0.0.1 -p "$port" -t 30
  export PGOPTIONS="-c client_min_messages=warning"
  psql() { as_server "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres "$@"; }
  psql -d postgres -c "DROP DATABASE IF EXISTS thermal_test" \
    -c "CREATE DATABASE thermal_test" >/dev/null
  psql -d postgres >/dev/null <<'EOF'
DO $$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'thermal_password') THEN
    CREATE ROLE thermal_password LOGIN PASSWORD 'thermal-right-password';
  END IF;
END $$;
GRANT ALL ON DATABASE thermal_test TO thermal_password;
EOF
  # The password file the tests name in PGPASSFILE (libpq reads only a file
  # its owner alone may read): the role's right password for the tests'
  # database, a wrong one for any other.
  (
    umask 077
    printf '%s\n' "127.0.0.1:$port:thermal_test:thermal_password:thermal-right-password" \
      "127.0.0.1:$port:*:thermal_password:thermal-wrong-password" >"$dir/pgpass"
  )
  echo "postgresql://postgres@127.0.0.1:$port/thermal_test"
  ;;
stop)
  if [ -f "$data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null
  fi
  ;;
*)
  echo "usage: postgres_server.sh start DIR PORT | stop DIR" >&2
  exit 2
  ;;
esac
