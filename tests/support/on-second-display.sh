#!/bin/sh
# Runs a test program on the second bare X display that scripts/test.sh starts
# and names in KV_SECOND_DISPLAY, where the programs that share no port with
# the first display's take their turns (tests/CMakeLists.txt, lock
# second_x_display).
#   on-second-display.sh COMMAND [ARGUMENT...]
# Without KV_SECOND_DISPLAY (ctest run by hand on one display) the command
# keeps DISPLAY, and the two displays' turns then meet on it: run such a ctest
# with -j 1, or set KV_SECOND_DISPLAY to a second X server.
if [ -n "${KV_SECOND_DISPLAY:-}" ]; then
  DISPLAY=$KV_SECOND_DISPLAY
  export DISPLAY
fi
exec "$@"
