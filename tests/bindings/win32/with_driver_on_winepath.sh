#!/usr/bin/env bash
# Runs COMMAND with wine's DLL search path at the directory of
# TAVRO_TEST_DRIVER (a Windows path, as tests/win32/with_padsim.sh sets it),
# so that a program linked to Tavro_OPOS.dll loads that copy:
#   with_driver_on_winepath.sh COMMAND...
set -euo pipefail
export WINEPATH="${TAVRO_TEST_DRIVER%\\Tavro_OPOS.dll}"
exec "$@"
