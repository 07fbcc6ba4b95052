#!/usr/bin/env bash
# Runs a Windows test program against the pad simulator, which runs natively
# on a pseudo-terminal that wine knows as COM<port>:
#   with_padsim.sh PADSIM PREFIX PORT DRIVER_DLL [PADSIM_OPTION...] -- COMMAND...
# A copy of DRIVER_DLL goes into a fresh directory with a configuration file
# for that port; COMMAND finds the copy's Windows path in TAVRO_TEST_DRIVER
# and the port's name in TAVRO_TEST_COM_PORT. The line runs at
# TAVRO_TEST_BAUD_RATE (default 9600).
set -euo pipefail

padsim=$1
prefix=$2
port=$3
driver=$4
shift 4
padsim_options=()
while [ "$1" != "--" ]; do
  padsim_options+=("$1")
  shift
done
shift

if [ ! -x "$padsim" ]; then
  echo "no pad simulator at $padsim: build the native preset (default) first, or set TAVRO_PADSIM" >&2
  exit 1
fi

directory=$(mktemp -d)
port_link="$prefix/dosdevices/com$port"
padsim_pid=
cleanup() {
  if [ -n "$padsim_pid" ]; then
    kill "$padsim_pid" 2>/dev/null || true
    wait "$padsim_pid" 2>/dev/null || true
  fi
  rm -f "$port_link"
  rm -rf "$directory"
}
trap cleanup EXIT

coproc PADSIM { exec "$padsim" --serial "${padsim_options[@]}"; }
padsim_pid=$PADSIM_PID
# padsim names its pseudo-terminal once it serves on it.
read -r -t 30 serving <&"${PADSIM[0]}"
pty=${serving#padsim: serving on }
if [ "$pty" = "$serving" ] || [ ! -e "$pty" ]; then
  echo "padsim did not serve: $serving" >&2
  exit 1
fi

ln -sfn "$pty" "$port_link"
cp "$driver" "$directory/Tavro_OPOS.dll"
cat >"$directory/cfg_TavroPad_Interface.xml" <<XML
<?xml version="1.0"?>
<Interface>
  <RS232 PortNumber="$port" BaudRate="${TAVRO_TEST_BAUD_RATE:-9600}" ByteSize="8" StopBits="1" Parity="None"/>
</Interface>
XML

windows_directory="Z:${directory//\//\\}"
TAVRO_TEST_DRIVER="$windows_directory\\Tavro_OPOS.dll" TAVRO_TEST_COM_PORT="\\\\.\\COM$port" "$@"
