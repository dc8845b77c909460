#!/usr/bin/env bash
# Runs a command inside a private D-Bus session of its own, as a desktop with
# assistive technology has it: the accessibility bus's launcher and the
# registry (from at-spi2-core, started by the session bus on demand) and
# accessibility switched on (org.a11y.Status IsEnabled). Nothing of the
# user's own session is touched, and everything the session started ends
# with it.
#   accessibility-session.sh COMMAND [ARGUMENT...]
# A listing of a GoogleTest program's tests needs no session and gets none.
set -euo pipefail

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

if [ -z "${KV_ACCESSIBILITY_SESSION:-}" ]; then
  # The accessibility bus's socket goes in the runtime folder: one of its own
  # keeps sessions that run side by side apart. The launcher would write the
  # bus's address on the X display's root window, which the other tests
  # share: it starts without a display, and the command gets it back.
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  status=0
  KV_ACCESSIBILITY_SESSION=1 KV_SESSION_DISPLAY="${DISPLAY:-}" XDG_RUNTIME_DIR="$runtime" \
    GSETTINGS_BACKEND=memory env -u DISPLAY -u AT_SPI_BUS_ADDRESS dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

status_call() {
  dbus-send --session --print-reply=literal --reply-timeout=20000 --dest=org.a11y.Bus /org/a11y/bus "$@"
}
# The services the session starts keep their settings in the runtime folder,
# as a desktop keeps them in the user's: a launcher started after the last
# one ended finds accessibility on. The command's own environment is left
# as it is.
dbus-update-activation-environment GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config"
status_call org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
  >/dev/null
address=$(status_call org.a11y.Bus.GetAddress | tr -d '[:space:]')
# The registry starts at the first call to it; waiting for its answer here
# spares the command a race with its start.
dbus-send --bus="$address" --print-reply --reply-timeout=20000 --dest=org.a11y.atspi.Registry \
  /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren >/dev/null
export KV_ACCESSIBILITY_BUS="$address"
if [ -n "$KV_SESSION_DISPLAY" ]; then export DISPLAY="$KV_SESSION_DISPLAY"; fi
unset KV_ACCESSIBILITY_SESSION KV_SESSION_DISPLAY
exec "$@"
