#!/usr/bin/env bash
# The shipped tavro.d.ts is what tsc writes from tavro.js's JSDoc, after
# its header (the lines up to the first blank one). With --write, writes
# it so instead of checking it.
# Arguments: TSC CONFIG_DIR WEB_DIR WORK_DIR [--write]
set -euo pipefail
tsc=$1 config=$2 web=$3 work=$4 mode=${5:-check}

rm -rf "$work"
"$tsc" -p "$config" --noEmit false --declaration --emitDeclarationOnly --rootDir "$web" --outDir "$work"
header=$(sed -n '1,/^$/p' "$web/tavro.d.ts")
if [ "$mode" = --write ]; then
  printf '%s\n\n' "$header" | cat - "$work/tavro.d.ts" >"$work/shipped.d.ts"
  mv "$work/shipped.d.ts" "$web/tavro.d.ts"
  exit 0
fi
if ! diff -u <(sed '1,/^$/d' "$web/tavro.d.ts") "$work/tavro.d.ts"; then
  echo "tavro.d.ts (-) differs from the types of tavro.js (+); write them again with:" >&2
  echo "  bash $0 $* --write" >&2
  exit 1
fi
