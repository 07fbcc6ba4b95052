#!/usr/bin/env bash
# The shipped tavro.d.ts is what tsc writes from tavro.js's JSDoc, after
# its header (the lines up to the first blank one).
# Arguments: TSC CONFIG_DIR WEB_DIR WORK_DIR
set -euo pipefail
tsc=$1 config=$2 web=$3 work=$4

rm -rf "$work"
"$tsc" -p "$config" --noEmit false --declaration --emitDeclarationOnly --rootDir "$web" --outDir "$work"
if ! diff -u <(sed '1,/^$/d' "$web/tavro.d.ts") "$work/tavro.d.ts"; then
  echo "tavro.d.ts (-) differs from the types of tavro.js (+); write them again with:" >&2
  echo "  $tsc -p $config --noEmit false --declaration --emitDeclarationOnly --rootDir $web --outDir $work" >&2
  echo "and put $work/tavro.d.ts after the header of $web/tavro.d.ts" >&2
  exit 1
fi
