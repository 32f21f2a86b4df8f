#!/usr/bin/env bash
# By IP address: Give Help on A, Allow with Control on B; A sees B's screen, clicks and types into
# a window on B, chats both ways; View stops its input; a control request B allows brings it back;
# Ctrl+Q on B takes it back again; A takes a screenshot and a recording; A closes. Both end idle
# with one "Connected" record each.
. "$RA_SOURCE_DIR/tests/e2e/lib.sh"

e2e_computer a "$RA_NETNS_A" "$RA_IP_A" '#3366cc'
e2e_computer b "$RA_NETNS_B" "$RA_IP_B" '#cc6633'
# The window A works in, at the top left of B's screen, clear of the main window.
e2e_textwindow b 40 40 460 300 '#2a9d4b'
e2e_start a
e2e_start b
on a home_addresses "$RA_IP_A"
on b home_addresses "$RA_IP_B"
e2e_step "both programs started, at their home pages"

e2e_connect a "$RA_IP_B"
dlg=$(on b ctl_dialog "Remote Connection Request")
CTL_PROG=b on b ctl_dialog_mode "$dlg" control
e2e_step "A asked B by IP address; B is asked, and chose Control"
on b ctl_dialog_button "$dlg" 3 2
prog_wait_log b "Session state .* -> controlled" 20
e2e_step "B allowed"
