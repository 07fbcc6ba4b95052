#!/usr/bin/env bash
# A web application installs the client package with npm from the build
# tree, as from the installed copy: npm takes exactly the package's files,
# TypeScript finds the types through "exports" and through "types", the
# consumer's correct uses type-check and its wrong ones (@ts-expect-error)
# fail, and the module loads.
# Arguments: PACKAGE_DIR CONSUMER_DIR WORK_DIR TSC
set -euo pipefail
package=$1 consumer=$2 work=$3 tsc=$4

rm -rf "$work"
mkdir -p "$work"
cp "$consumer/package.json" "$consumer/tsconfig.json" "$consumer/consumer.ts" "$work/"
cd "$work"
# --install-links copies the package as npm packs it, not a link to the folder.
npm install --offline --install-links --no-audit --no-fund --ignore-scripts --loglevel=error "$package" </dev/null

installed=node_modules/@norvix/tavro
if ! diff -u <(printf '%s\n' package.json tavro.d.ts tavro.js) <(cd "$installed" && find . -type f -printf '%P\n' | sort); then
  echo "the installed package's files (+) differ from the package's (-)" >&2
  exit 1
fi
"$tsc" -p .
"$tsc" -p . --resolvePackageJsonExports false
node --input-type=module -e '
  const tavro = await import("@norvix/tavro");
  const names = Object.keys(tavro).sort().join(" ");
  if (names !== "DEFAULT_QUALITY RESULT_SUCCESS TavroError TavroPad checkQuality") {
    console.error(`the module exports ${names}`);
    process.exit(1);
  }'
