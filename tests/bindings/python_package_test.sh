#!/usr/bin/env bash
# Builds the Python package's wheel and sdist offline from a copy of its
# sources, checks what they hold, installs the wheel into a virtual
# environment and opens the pad simulator's serial pad, with no
# TAVRO_DRIVER, through the driver put beside the installed package, then
# through one on the library path.
# Arguments: PYTHON PACKAGE_SOURCE_DIR WORK_DIR PADSIM DRIVER
set -euo pipefail
python=$1 package_source=$2 work=$3 padsim=$4 driver=$5

rm -rf "$work"
mkdir -p "$work"
cp -r "$package_source" "$work/source"
"$python" -m build --no-isolation --outdir "$work/dist" "$work/source" >"$work/build.log"

wheel=$(ls "$work"/dist/tavro-*-py3-none-any.whl)
sdist=$(ls "$work"/dist/tavro-*.tar.gz)
"$python" - "$wheel" "$sdist" <<'CHECK'
import sys, tarfile, zipfile
wheel = set(zipfile.ZipFile(sys.argv[1]).namelist())
for name in ["tavro/__init__.py", "tavro/pad.py", "tavro/capture.py", "tavro/py.typed"]:
    assert name in wheel, f"the wheel lacks {name}"
assert not any(name.startswith("tests/") for name in wheel), "the wheel holds the tests"
sdist = {name.split("/", 1)[1] for name in tarfile.open(sys.argv[2]).getnames() if "/" in name}
for name in ["README.md", "pyproject.toml", "src/tavro/py.typed"]:
    assert name in sdist, f"the sdist lacks {name}"
CHECK

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-index --no-deps --quiet "$wheel"
installed=$(cd "$work" && "$work/venv/bin/python" -c 'import pathlib, tavro; print(pathlib.Path(tavro.__file__).parent)')
case "$installed" in
  "$work/venv/"*) ;;
  *) echo "tavro was imported from $installed, not from the virtual environment" >&2; exit 1 ;;
esac
cp "$driver" "$installed/libTavro_OPOS.so"

mkfifo "$work/padsim.out"
"$padsim" --serial --write-config "$installed" >"$work/padsim.out" &
padsim_pid=$!
trap 'kill "$padsim_pid" 2>/dev/null || true' EXIT
exec 3<"$work/padsim.out"
read -r -t 20 ready <&3
echo "$ready"

version=$(cd "$work" && env -u TAVRO_DRIVER "$work/venv/bin/python" -c 'import tavro
with tavro.Pad(tavro.Link.RS232) as pad:
    print(pad.version())')
if [ "$version" != "TAVRO-SIM 1.0" ]; then
  echo "the installed package read the version \"$version\", expected \"TAVRO-SIM 1.0\"" >&2
  exit 1
fi
echo "the installed wheel, with the driver beside it: $version"

# Without one beside the package, the driver comes from the library path.
system_libraries=$work/system_libraries
mkdir -p "$system_libraries"
mv "$installed/libTavro_OPOS.so" "$system_libraries/libTavro_OPOS.so.1"
mv "$installed/cfg_TavroPad_Interface.xml" "$system_libraries/"
version=$(cd "$work" && env -u TAVRO_DRIVER LD_LIBRARY_PATH="$system_libraries" "$work/venv/bin/python" -c 'import tavro
with tavro.Pad(tavro.Link.RS232) as pad:
    print(pad.version())')
if [ "$version" != "TAVRO-SIM 1.0" ]; then
  echo "the installed package read the version \"$version\" through the library path" >&2
  exit 1
fi
echo "the installed wheel, with the driver on the library path: $version"
