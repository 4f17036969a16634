#!/usr/bin/env bash
# A Firebird server on loopback for the tests: Debian's server binary run directly (no service
# manager), with its own port, configuration, security database and lock folder, so it never
# meets a system instance or the embedded engines of the tests.
#
#   firebird-server.sh start   starts it (idempotent), waits until a login works
#   firebird-server.sh stop    stops the one this script started
#   firebird-server.sh env     prints the export lines for the tests
#
# MOLVERA_FB_PORT (3052), MOLVERA_FB_DIR (/tmp/molvera-firebird-PORT) and MOLVERA_FB_PASSWORD
# (the SYSDBA password set in the private security database) may be given.
set -euo pipefail

port=${MOLVERA_FB_PORT:-3052}
dir=${MOLVERA_FB_DIR:-/tmp/molvera-firebird-$port}
password=${MOLVERA_FB_PASSWORD:-molvera}
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$fbroot" ] || fbroot=$(dirname "$(readlink -f /usr/lib/*/firebird/3.0/firebird.msg 2>/dev/null | head -n1)")
server=/usr/sbin/firebird
isql=$(command -v isql-fb || true)

die() { echo "firebird-server: $*" >&2; exit 1; }

# A server that has ended but that nobody has reaped yet (a zombie) is not running.
running() {
  [ -f "$dir/pid" ] || return 1
  local pid stat
  pid=$(cat "$dir/pid")
  kill -0 "$pid" 2>/dev/null || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  case "${stat%% *}" in Z|X) return 1 ;; esac
  return 0
}

# The server and the embedded isql that prepares its security database read this root.
with_root() {
  FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" "$@"
}

prepare() {
  rm -rf "$dir"
  mkdir -p "$dir/root" "$dir/lock" "$dir/data"
  local conf=/etc/firebird/3.0
  [ -f "$conf/firebird.conf" ] || conf=$fbroot
  cp "$conf/firebird.conf" "$conf/plugins.conf" "$dir/root/"
  local extra
  for extra in fbtrace.conf fbintl.conf; do
    [ -f "$conf/$extra" ] && cp "$conf/$extra" "$dir/root/"
  done
  # Messages, character sets and plugins are found relative to the root. The character-set
  # module must be a real copy: through a linked folder the engine knows no WIN1252.
  local item
  for item in firebird.msg plugins UDF lib; do
    [ -e "$fbroot/$item" ] && ln -s "$fbroot/$item" "$dir/root/$item"
  done
  cp -rL "$fbroot/intl" "$dir/root/intl"
  echo "security.db = $dir/security3.fdb" > "$dir/root/databases.conf"
  cat >> "$dir/root/firebird.conf" <<EOF

# molvera test server
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
EOF
  # A fresh security database with the known SYSDBA password, made through the embedded engine.
  printf "create database '%s' user 'SYSDBA';\ncreate or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" \
    "$dir/security3.fdb" "$password" | with_root timeout 60 "$isql" -q > "$dir/prepare.log" 2>&1 \
    || die "cannot prepare the security database: $(cat "$dir/prepare.log")"
}

login_works() {
  local db="$dir/data/probe.fdb"
  local sql
  if [ -f "$db" ]; then
    sql="connect 'localhost/$port:$db' user 'SYSDBA' password '$password';"
  else
    sql="create database 'localhost/$port:$db' user 'SYSDBA' password '$password';"
  fi
  echo "$sql" | timeout 10 "$isql" -q > "$dir/probe.log" 2>&1 && ! grep -q 'Statement failed' "$dir/probe.log"
}

start() {
  [ -x "$server" ] || die "$server is missing: run scripts/setup.sh (package firebird3.0-server)"
  [ -n "$isql" ] || die "isql-fb is missing: run scripts/setup.sh (package firebird3.0-utils)"
  if running; then return 0; fi
  prepare
  # setsid keeps it out of the caller's process group; it execs in place, so $! is the server.
  FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" setsid "$server" > "$dir/server.log" 2>&1 < /dev/null &
  echo $! > "$dir/pid"
  # Bounded wait: the server answers within a second or two on an idle machine.
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    running || die "the server exited: $(cat "$dir/server.log")"
    if login_works; then
      echo "firebird-server: listening on 127.0.0.1:$port (pid $(cat "$dir/pid"))"
      return 0
    fi
    sleep 0.5
  done
  stop
  die "the server did not accept a login within 30 s: $(cat "$dir/probe.log" 2>/dev/null)"
}

stop() {
  if running; then
    local pid
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 40); do
      running || break
      sleep 0.25
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/pid"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env)
    echo "export MOLVERA_FB_SERVER=localhost/$port"
    echo "export MOLVERA_FB_PASSWORD=$password"
    ;;
  *) die "usage: $0 start|stop|env" ;;
esac
