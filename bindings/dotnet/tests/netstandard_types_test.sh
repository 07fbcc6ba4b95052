#!/usr/bin/env bash
# Every type the binding takes from mscorlib, System or System.Core, as
# ikdasm reads its references, is one of netstandard2.0's: the netstandard
# facade forwards it. (Members are not checked.)
#   netstandard_types_test.sh IKDASM BINDING_DLL NETSTANDARD_FACADE
set -euo pipefail
ikdasm=$1
binding=$2
facade=$3

used=$("$ikdasm" "$binding" | grep -oE '\[(mscorlib|System|System\.Core)\][A-Za-z0-9_.`]+' |
  sed -E 's/^\[[^]]+\]//' | sort -u)
standard=$("$ikdasm" "$facade" | grep -oE 'forwarder [A-Za-z0-9_.`]+' | awk '{print $2}' | sort -u)
[ -n "$used" ] && [ -n "$standard" ] || { echo "ikdasm read no types"; exit 1; }
outside=$(comm -23 <(echo "$used") <(echo "$standard"))
if [ -n "$outside" ]; then
  echo "types the binding uses that netstandard2.0 does not have:"
  echo "$outside"
  exit 1
fi
echo "$(wc -l <<<"$used") types, all in netstandard2.0"
