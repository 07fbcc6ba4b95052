#!/usr/bin/env bash
# Two checkouts of the same sources at different places, each built in a
# build directory of its own and installed under /usr into a DESTDIR, give
# the same installed bytes; no installed file holds the path of its checkout
# or build; each tavro, installed and in its build tree, finds its driver.
# Only what is installed is built (no tests).
# Arguments: SOURCE_DIR WORK_DIR BUILD_TYPE C_COMPILER CXX_COMPILER WITH_JAVA JOBS
set -euo pipefail
source_dir=$1 work=$2 build_type=$3 cc=$4 cxx=$5 with_java=$6 jobs=$7

rm -rf "$work"
mkdir -p "$work"
# Different lengths, so that a path that leaks changes sizes as well.
checkouts=("$work/a" "$work/second-checkout/b")

# The files git would check out, as they are in the working tree (so that a
# change not yet committed is built too); every file when it is no checkout.
copy_sources() {
  local destination=$1
  mkdir -p "$destination"
  if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ -e "$source_dir/$file" ] && printf '%s\0' "$file"; done |
      tar -C "$source_dir" --null -T - -cf - | tar -C "$destination" -xf -
  else
    tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$destination" -xf -
  fi
}

for checkout in "${checkouts[@]}"; do
  copy_sources "$checkout/src"
  cmake -S "$checkout/src" -B "$checkout/build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/usr -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_JAVA="$with_java" >"$checkout/configure.log"
  cmake --build "$checkout/build" -j "$jobs" >"$checkout/build.log" || { cat "$checkout/build.log"; exit 1; }
  DESTDIR=$checkout/root cmake --install "$checkout/build" >"$checkout/install.log"
done

failed=0
first=${checkouts[0]}/root
second=${checkouts[1]}/root
if ! diff -rq --no-dereference "$first" "$second" >"$work/differences"; then
  echo "the installed files differ between the checkouts:" >&2
  sed -e "s|$first|A|g; s|$second|B|g" "$work/differences" >&2
  failed=1
fi
echo "$(find "$first" -type f -o -type l | wc -l) installed files and links compared"

for checkout in "${checkouts[@]}"; do
  if grep -rlF "$checkout" "$checkout/root" >"$work/leaks"; then
    echo "installed files that hold the path $checkout of their checkout or build:" >&2
    cat "$work/leaks" >&2
    failed=1
  fi
done

# tavro finds the driver by the installed layout (the multiarch library
# directory under /usr), and in the build tree by the tree's own link.
expect_driver_found() {
  local tavro=$1 library_directory=$2 output
  output=$("$tavro" config --show --system-config-dir "$work/no-system-config" || true)
  if [[ "$output" != *"$library_directory/cfg_TavroPad_Interface.xml"* ]]; then
    echo "$tavro did not find the driver in $library_directory:" >&2
    echo "$output" >&2
    failed=1
  fi
}
installed_library=$(find "$first" -name libTavro_OPOS.so)
expect_driver_found "$first/usr/bin/tavro" "$(dirname "$installed_library")"
expect_driver_found "${checkouts[0]}/build/tools/tavro/tavro" "${checkouts[0]}/build/lib"

# The two trees take half a gigabyte; they stay only when something failed.
if [ "$failed" = 0 ]; then
  rm -rf "$work"
fi
exit "$failed"
