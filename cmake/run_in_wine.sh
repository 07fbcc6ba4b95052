#!/usr/bin/env bash
# Runs a Windows program under wine in a private prefix:
#   run_in_wine.sh PREFIX PROGRAM [ARGUMENTS...]
# The build uses it as its cross-compiling emulator (test discovery, ctest).
# The first run makes the prefix. Whenever no wine server runs for it, one is
# started, with wine's own services, detached from this program's output: a
# server or service that inherited a test's output would keep the test from
# ending until it exits.
set -euo pipefail

prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"

# The server and the services get neither this program's output nor the
# lock, which they would hold for as long as they run.
{
  flock 9
  # The server stays 30 s after its last program, so tests reuse it. Its
  # output is dropped: it holds the first serial port a test opens as its
  # terminal, and dumps all its objects when that pseudo-terminal hangs up.
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wineboot --init </dev/null >>"$prefix.log" 2>&1 9>&-
  fi
} 9>"$prefix.lock"

exec wine "$@"
