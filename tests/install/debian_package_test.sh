#!/usr/bin/env bash
# Builds the Debian package of this build with CPack and checks it: exactly
# the expected files under /usr, dependencies computed from the linked
# libraries, and no error from lintian (its warnings are printed).
# Arguments: BUILD_DIR WORK_DIR LIBDIR VERSION SOVERSION CONFIG WITH_JAVA
set -euo pipefail
build_dir=$1 work=$2 libdir=$3 version=$4 soversion=$5 config=$6 with_java=$7

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/tavro_"$version"_*.deb)

lib=/usr/$libdir
expected=(
  "/usr/bin/padsim"
  "/usr/bin/tavro"
  "/usr/include/tavro/tavro_opos.h"
  "/usr/include/tavro/tavro_opos.hpp"
  "/usr/lib/systemd/user/tavro-serve.service"
  "/usr/lib/udev/rules.d/70-tavro-pad.rules"
  "$lib/cmake/TavroOPOS/TavroOPOSConfig.cmake"
  "$lib/cmake/TavroOPOS/TavroOPOSConfigVersion.cmake"
  "$lib/cmake/TavroOPOS/TavroOPOSTargets-$config.cmake"
  "$lib/cmake/TavroOPOS/TavroOPOSTargets.cmake"
  "$lib/libTavro_OPOS.so -> libTavro_OPOS.so.$soversion"
  "$lib/libTavro_OPOS.so.$soversion -> libTavro_OPOS.so.$version"
  "$lib/libTavro_OPOS.so.$version"
  "$lib/pkgconfig/tavro-opos.pc"
  "/usr/share/doc/tavro/README.Debian"
  "/usr/share/doc/tavro/cfg_TavroPad_Interface.xml.sample"
  "/usr/share/doc/tavro/changelog.gz"
  "/usr/share/doc/tavro/copyright"
  "/usr/share/tavro/js/package.json"
  "/usr/share/tavro/js/tavro.d.ts"
  "/usr/share/tavro/js/tavro.js"
)
if [ "$with_java" = ON ]; then
  expected+=(
    "$lib/jni/libcom_norvix_connector_TavroConnector.so"
    "/usr/lib/tmpfiles.d/tavro.conf"
    "/usr/share/java/signature-capture.jar"
    "/usr/share/java/tavro-connector.jar"
  )
fi

# The files and links of the package, without its directories.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +\./, ""); print }' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/files"; then
  echo "the package's files (+) differ from the expected layout (-)" >&2
  exit 1
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libtinyxml2 libcairo2; do
  if [[ "$depends" != *"$library"* ]]; then
    echo "Depends lacks $library: dpkg-shlibdeps did not compute it" >&2
    exit 1
  fi
done

lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
if grep -q '^E:' "$work/lintian"; then
  echo "lintian reports errors" >&2
  exit 1
fi
