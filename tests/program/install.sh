#!/usr/bin/env bash
# cmake --install puts the program where a desktop finds it, and the installed program starts.
. "$RA_SOURCE_DIR/tests/program/lib.sh"
prefix=$PROG_WORK/prefix
cmake --install "$RA_BUILD_DIR" --prefix "$prefix" > "$PROG_WORK/install.log" 2>&1 || fail "cmake --install failed"
for f in bin/remote-assistance share/velmo-remote-assistance/remote-assistance.conf \
         share/icons/hicolor/scalable/apps/velmo-remote-assistance.svg \
         share/applications/velmo-remote-assistance.desktop; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/remote-assistance" ] || fail "the installed program is not executable"
desktop-file-validate "$prefix/share/applications/velmo-remote-assistance.desktop" > "$PROG_WORK/validate.log" 2>&1 \
  || fail "the launcher is not valid: $(cat "$PROG_WORK/validate.log")"
grep -qx "Exec=remote-assistance" "$prefix/share/applications/velmo-remote-assistance.desktop" || fail "launcher Exec"
grep -qx "Icon=velmo-remote-assistance" "$prefix/share/applications/velmo-remote-assistance.desktop" || fail "launcher Icon"

# The installed program runs with its installed settings, not the build tree's.
PROG_BIN=$prefix/bin/remote-assistance
prog_desktop
prog_start inst
prog_main_window inst >/dev/null
prog_wait_log inst "Starting application event loop" 10
grep -q "Installation settings file" "$PROG_WORK/inst.log" && fail "the installed program did not find its settings"
echo "install: ok"
