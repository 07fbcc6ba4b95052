#!/usr/bin/env bash
# Installs the build into a DESTDIR, builds the consumer against it once
# with pkg-config and once with find_package(TavroOPOS), the C++ consumer of
# the C++ wrapper with find_package too, and runs them against the installed
# padsim, which writes the configuration beside the installed driver
# library; then once more with the installed sample configuration pointed at
# the simulator.
# Arguments: BUILD_DIR CONSUMER_SOURCE_DIR WORK_DIR PREFIX LIBDIR CC CFLAGS LDFLAGS CHECK_PATHS SOURCE_DIR
set -euo pipefail
build_dir=$1 consumer_source=$2 work=$3 prefix=$4 libdir=$5 cc=$6 cflags=$7 ldflags=$8 check_paths=$9
source_dir=${10}

root=$work/root
installed=$root$prefix
rm -rf "$work"
mkdir -p "$work"
DESTDIR=$root cmake --install "$build_dir" >"$work/install.log"

# The install says where the udev rule went, and it is there.
rule=$(sed -n 's/^-- udev rule: \([^,;]*\).*/\1/p' "$work/install.log")
if [ -z "$rule" ] || [ ! -f "$root$rule" ]; then
  echo "the install put no udev rule where it says ('$rule')" >&2
  exit 1
fi

# No installed file holds the path of the sources or of the build.
for tree in "$source_dir" "$build_dir"; do
  if [ "$check_paths" = ON ] && grep -rlF "$tree" "$root" >"$work/leaks"; then
    echo "installed files that hold the path $tree:" >&2
    cat "$work/leaks" >&2
    exit 1
  fi
done

# pkg-config sees only the installed file.
read -r -a pkg_flags <<<"$(PKG_CONFIG_LIBDIR=$installed/$libdir/pkgconfig pkg-config --cflags --libs tavro-opos)"
read -r -a compile_flags <<<"$cflags $ldflags"
"$cc" -Wall -Wextra -Werror "${compile_flags[@]}" "$consumer_source/consumer.c" "${pkg_flags[@]}" \
  -o "$work/consumer_pkgconfig"

cmake -S "$consumer_source" -B "$work/consumer_cmake" -G Ninja -DCMAKE_PREFIX_PATH="$installed" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  >"$work/consumer_cmake.log"
found=$(sed -n 's/^TavroOPOS_DIR:PATH=//p' "$work/consumer_cmake/CMakeCache.txt")
if [ "$found" != "$installed/$libdir/cmake/TavroOPOS" ]; then
  echo "find_package took TavroOPOS from $found, not from the DESTDIR" >&2
  exit 1
fi
cmake --build "$work/consumer_cmake" >"$work/consumer_build.log"

# padsim prints its line once the configuration is written and it serves.
mkfifo "$work/padsim.out"
"$installed/bin/padsim" --serial --write-config "$installed/$libdir" >"$work/padsim.out" &
padsim_pid=$!
trap 'kill "$padsim_pid" 2>/dev/null || true' EXIT
exec 3<"$work/padsim.out"
read -r -t 20 ready <&3
echo "$ready"

expect_version() {
  local consumer=$1 version
  version=$(LD_LIBRARY_PATH=$installed/$libdir "$consumer")
  if [ "$version" != "TAVRO-SIM 1.0" ]; then
    echo "$consumer: version \"$version\", expected \"TAVRO-SIM 1.0\"" >&2
    exit 1
  fi
  echo "$consumer: $version"
}

expect_version "$work/consumer_pkgconfig"
expect_version "$work/consumer_cmake/consumer"
expect_version "$work/consumer_cmake/consumer_cpp"

# The installed tavro finds the installed driver by itself.
version=$("$installed/bin/tavro" version)
if [ "$version" != "TAVRO-SIM 1.0" ]; then
  echo "installed tavro: version \"$version\", expected \"TAVRO-SIM 1.0\"" >&2
  exit 1
fi
echo "installed tavro: $version"

# The installed sample configuration, given the simulator's port as Device,
# is one the driver reads.
config=$installed/$libdir/cfg_TavroPad_Interface.xml
port=$(sed -n 's/.*Device="\([^"]*\)".*/\1/p' "$config")
sed "s|<RS232 |<RS232 Device=\"$port\" |" "$installed/share/doc/tavro/cfg_TavroPad_Interface.xml.sample" >"$config"
echo "the sample with Device=\"$port\":"
expect_version "$work/consumer_cmake/consumer"
