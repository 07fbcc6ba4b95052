#!/usr/bin/env bash
# A DLL's export and import tables, as objdump reads them: it exports
# exactly the names of its Linux version script, undecorated, and imports
# only DLLs that come with Windows (no C++ runtime, no winpthreads).
#   check_dll_tables.sh OBJDUMP DLL VERSION_SCRIPT
set -euo pipefail
objdump=$1
dll=$2
version_script=$3

system_dlls="kernel32.dll msvcrt.dll setupapi.dll hid.dll advapi32.dll user32.dll ntdll.dll"

tables=$("$objdump" -p "$dll")
exported=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0} on {print $NF}' <<<"$tables" | sort)
expected=$(awk '/global:/ {on = 1; next} /local:/ {on = 0} on {gsub(/[ \t;]/, ""); if ($0 != "") print}' \
  "$version_script" | sort)
imported=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$tables" | sort -u)

status=0
if [ -z "$expected" ] || [ "$exported" != "$expected" ]; then
  echo "$dll exports:"; echo "$exported"
  echo "expected, from $version_script:"; echo "$expected"
  status=1
fi
for name in $imported; do
  if ! grep -qw "$name" <<<"$system_dlls"; then
    echo "$dll imports $name, which does not come with Windows"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$(basename "$dll"): $(wc -l <<<"$exported") exports, imports: $(echo $imported)"
exit $status
