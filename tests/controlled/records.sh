# record.db as the controlled program wrote it, with the partner addresses decrypted. Sourced.
#
# records DB: one line per connection record, oldest first: "status|connectTime|mode|partner".
# blacklist DB: one line per blacklist row: "address|count".

ra_key_hex=$(printf %s "$(sed -n 's/^encryptionKey=//p' "${RA_SOURCE_DIR:?}/data/remote-assistance.conf")" | od -An -tx1 | tr -d ' \n')

ra_decrypt() {
  [ -z "$1" ] && return
  printf %s "$1" | base64 -d | openssl enc -d -aes-128-cfb -K "$ra_key_hex" -iv "$ra_key_hex" 2>/dev/null
}

records() {
  local db=$1
  [ -f "$db" ] || return 0
  sqlite3 -separator '|' "$db" "select status, connectTime, mode, connectionID from connectrecoed order by id" 2>/dev/null |
    while IFS='|' read -r status time mode partner; do
      echo "$status|$time|$mode|$(ra_decrypt "$partner")"
    done
}

blacklist() {
  local db=$1
  [ -f "$db" ] || return 0
  sqlite3 -separator '|' "$db" "select connectionID, interceptTime from blacklist order by id" 2>/dev/null |
    while IFS='|' read -r address count; do
      echo "$(ra_decrypt "$address")|$count"
    done
}
