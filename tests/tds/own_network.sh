#!/bin/sh
# Runs a test program in a network namespace of its own, where the loopback
# interface and the instance browser's fixed UDP port 1434 are its alone, so
# that stand-in tests run side by side without catching each other's
# clients. It needs root (CI, a root shell); elsewhere the program runs as it
# is, and the stand-in's lock file keeps the tests one at a time.
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
   unshare -n true 2>/dev/null; then
  JC_TDS_OWN_NETWORK=1 exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
