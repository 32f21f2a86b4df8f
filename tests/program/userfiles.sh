#!/usr/bin/env bash
# A home whose files are not perfect: a damaged, a read-only and a folder-less record.db, a
# remote.ini that is a folder or garbage, a port that is none. Each start tells the user once,
# naming the file (the home folder as ~) or value, in a notification that stays until closed and
# in the main window; a damaged file is kept aside, never overwritten; a damaged remote.ini says
# what became of secure mode; a bad port gives the standard one.
. "$RA_SOURCE_DIR/tests/program/lib.sh"
ns=ra-uf-$$
mounts=()
ip netns add "$ns"
ip -n "$ns" link set lo up
trap 'for m in "${mounts[@]}"; do umount -l "$m"; done; ip netns del "$ns"; _prog_cleanup || exit 1' EXIT
prog_desktop

data() { echo "$(prog_home "$1")/.local/share/nimbra/velmo-remote-assistance"; }
# The same as the program names it to its user.
shown() { echo "~/.local/share/nimbra/velmo-remote-assistance"; }
# told TEXT: how many notifications so far hold TEXT.
told() {
  prog_calls Notify | python3 -c 'import json,sys; print(sum(sys.argv[1] in json.dumps(c, ensure_ascii=False) for c in json.load(sys.stdin)))' "$1"
}
_told_once() { [ "$(told "$1")" = 1 ]; }
# expiries TEXT: the expiry of each notification that holds TEXT.
expiries() {
  prog_calls Notify | python3 -c 'import json,sys; print(" ".join(str(c["args"][7]) for c in json.load(sys.stdin) if sys.argv[1] in json.dumps(c, ensure_ascii=False)))' "$1"
}
# start NAME: the program as NAME, in its own network namespace, up.
start() {
  prog_clear_calls
  PROG_NS=$ns prog_start "$1"
  win=$(prog_main_window "$1" 30)
  prog_wait_log "$1" "Starting application event loop" 20
}
# expect_told NAME TEXT...: each TEXT is in exactly one notification, and stays so after the
# settings window opened (which sets the settings up again).
expect_told() {
  local name=$1 text; shift
  for text in "$@"; do
    _prog_poll 10 _told_once "$text" || fail "$name: $(told "$text") notifications with '$text': $(prog_calls Notify)"
    # It asks the user to act: no expiry (0), not the 3 s of an ordinary notice.
    [ "$(expiries "$text")" = 0 ] || fail "$name: '$text' expires after $(expiries "$text") ms"
  done
  prog_title_menu "$name" "$win" 14
  sleep 2
  for text in "$@"; do
    _told_once "$text" || fail "$name: told $(told "$text") times of '$text'"
  done
}
# notice_stays NAME SHOT: the program's own notice window opens over its main window and is still
# there 10 s after the start, past any ordinary notice's time; the screen then as SHOT.png.
notice_stays() {
  local started=$SECONDS notice
  read -r notice _ <<< "$(prog_popup "$1" 20)"
  sleep $((10 - (SECONDS - started) > 0 ? 10 - (SECONDS - started) : 0))
  _prog_viewable "$notice" || fail "$1: the notice went before the user closed it"
  import -window root "png:$PROG_ART/$2.png" || fail "no picture of the screen"
}
# A history with one record, as an earlier run left it.
history() {
  mkdir -p "$(data "$1")/db"
  sqlite3 "$(data "$1")/db/record.db" "create table connectrecoed(id integer primary key,time varchar,connectionID varchar,type int,method int,name varchar,password varchar,status varchar,mode int,connectTime varchar);
    create table blacklist(id integer primary key,connectionID varchar UNIQUE,interceptTime int);
    insert into connectrecoed(time,status,mode,connectTime) values('2026-01-02T03:04:05','Connected',1,'00:01:00');"
}

# --- record.db -------------------------------------------------------------------------------------
# damaged NAME FILE TEXT: FILE holds random bytes when program NAME starts; it tells TEXT and
# keeps the file aside byte for byte.
damaged() {
  mkdir -p "$(dirname "$2")"
  head -c 4096 /dev/urandom > "$2"
  cp "$2" "$PROG_WORK/$1.damaged"
  start "$1"
  notice_stays "$1" "$1-notice-10s"
  expect_told "$1" "$3"
  cmp -s "$PROG_WORK/$1.damaged" "$2.corrupt" || fail "$1: $2 was not kept as it was"
}

# Damaged: kept aside, a new history begun beside it.
db=$(data dmg)/db/record.db
damaged dmg "$db" "The connection history $(shown)/db/record.db cannot be read; it was kept as record.db.corrupt in the same folder and a new history was begun."
[ "$(sqlite3 "$db" "select count(*) from connectrecoed")" = 0 ] || fail "no new history beside the damaged one"
prog_stop dmg

# Read-only (its folder mounted so, as root ignores a file's mode): the record it holds stays.
history ro
dir=$(data ro)/db
mount --bind "$dir" "$dir"; mounts+=("$dir")
mount -o remount,bind,ro "$dir"
start ro
expect_told ro "The connection history $(shown)/db/record.db cannot be opened or written"
[ "$(sqlite3 -readonly "$dir/record.db" "select status from connectrecoed")" = Connected ] || fail "the read-only history changed"
prog_stop ro

# Its folder cannot be made: a file stands where it belongs.
mkdir -p "$(data nodir)"
echo "not a folder" > "$(data nodir)/db"
start nodir
expect_told nodir "The connection history $(shown)/db/record.db cannot be opened or written"
prog_stop nodir

# --- remote.ini ------------------------------------------------------------------------------------
ini=$(data inidir)/conf/remote.ini
mkdir -p "$ini"
start inidir
expect_told inidir "The settings file $(shown)/conf/remote.ini cannot be read or written"
[ -d "$ini" ] || fail "the folder in the settings file's place went"
prog_stop inidir

# Nothing of it can be read: it may have had secure mode on.
ini=$(data garbage)/conf/remote.ini
damaged garbage "$ini" "The settings file $(shown)/conf/remote.ini cannot be read; it was kept as remote.ini.corrupt in the same folder and the default settings are used. If secure mode was on in it, it is off now and its password gone: turn it on and set the password again in the settings."
[ "$(prog_ini garbage Server/port)" = 49214 ] || fail "no default settings beside the unreadable ones"
prog_stop garbage

# broken NAME ISSAFEMODE: a remote.ini that shows secure mode's setting but has a line no
# settings file has.
broken() {
  local ini
  ini=$(data "$1")/conf/remote.ini
  mkdir -p "$(dirname "$ini")"
  printf '[Server]\nport=49214\n[SafeMode]\nisSafeMode=%s\npassword=abc\nthis line is no setting\n' "$2" > "$ini"
  start "$1"
}
lead="The settings file $(shown)/conf/remote.ini cannot be read; it was kept as remote.ini.corrupt in the same folder and the default settings are used."
broken safeon true
expect_told safeon "$lead Secure mode was on in it and is off now, its password gone: turn it on and set the password again in the settings."
[ "$(prog_ini safeon SafeMode/isSafeMode)" = false ] || fail "secure mode not at its default"
prog_stop safeon
broken safeoff false
expect_told safeoff "$lead"
[ "$(told "secure mode")$(told "Secure mode")" = 00 ] || fail "secure mode named though it was off: $(prog_calls Notify)"
prog_stop safeoff

# --- the port --------------------------------------------------------------------------------------
_listens() { ip netns exec "$ns" ss -ltnH "sport = :$1" | grep -q LISTEN; }
for port in abc 0 99999; do
  name=port$port
  prog_set_ini "$name" Server/port "$port"
  start "$name"
  _prog_poll 20 _listens 49214 || fail "Server/port=$port: nothing listens on 49214: $(ip netns exec "$ns" ss -ltnH)"
  expect_told "$name" "The port $port (Server/port in $(shown)/conf/remote.ini) is not a number from 1 to 65535; the program listens on 49214"
  [ "$(prog_ini "$name" Server/port)" = "$port" ] || fail "the port the user wrote was changed"
  prog_stop "$name"
done
echo "userfiles: ok"
