#!/usr/bin/env python3
"""The .nupkg make_nupkg.py lays out: its entries where NuGet looks for them, a nuspec NuGet can read, a targets
file that names the Windows driver where the package holds it, and the same bytes from the same inputs.

usage: package_test.py MAKE_NUPKG BINDING_DLL DOCUMENTATION_XML LINUX_DRIVER WORK_DIRECTORY
The Windows driver is a stand-in file: the package's layout does not depend on its content.
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

NUSPEC_NAMESPACE = "{http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd}"
MSBUILD_NAMESPACE = "{http://schemas.microsoft.com/developer/msbuild/2003}"
EXPECTED_ENTRIES = [
    "[Content_Types].xml",
    "_rels/.rels",
    "Tavro.SignaturePad.nuspec",
    "README.md",
    "lib/netstandard2.0/Tavro.SignaturePad.dll",
    "lib/netstandard2.0/Tavro.SignaturePad.xml",
    "runtimes/win-x86/native/Tavro_OPOS.dll",
    "runtimes/linux-x64/native/libTavro_OPOS.so",
    "build/net461/Tavro.SignaturePad.targets",
]


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)


def make(make_nupkg, binding, documentation, linux_driver, windows_driver, out):
    subprocess.run([sys.executable, make_nupkg, "--version", "1.0.0", "--binding", binding, "--documentation",
                    documentation, "--windows-driver", windows_driver, "--linux-driver", linux_driver, "--out", out],
                   check=True, env=dict(os.environ, SOURCE_DATE_EPOCH="1700000000"))
    with open(out, "rb") as package:
        return package.read()


def main():
    make_nupkg, binding, documentation, linux_driver, work = sys.argv[1:6]
    os.makedirs(work, exist_ok=True)
    windows_driver = os.path.join(work, "Tavro_OPOS.dll")
    with open(windows_driver, "wb") as stand_in:
        stand_in.write(b"MZ the 32-bit Windows driver")
    first = make(make_nupkg, binding, documentation, linux_driver, windows_driver, os.path.join(work, "first.nupkg"))
    second = make(make_nupkg, binding, documentation, linux_driver, windows_driver, os.path.join(work, "again.nupkg"))
    check(first == second, "two packages of the same inputs differ")

    with zipfile.ZipFile(os.path.join(work, "first.nupkg")) as package:
        check(package.namelist() == EXPECTED_ENTRIES, "entries: " + str(package.namelist()))
        with open(binding, "rb") as built:
            check(package.read("lib/netstandard2.0/Tavro.SignaturePad.dll") == built.read(), "the binding differs")
        with open(linux_driver, "rb") as built:
            check(package.read("runtimes/linux-x64/native/libTavro_OPOS.so") == built.read(), "the driver differs")
        metadata = ElementTree.fromstring(package.read("Tavro.SignaturePad.nuspec")).find(NUSPEC_NAMESPACE + "metadata")
        check(metadata.findtext(NUSPEC_NAMESPACE + "id") == "Tavro.SignaturePad", "the nuspec's id")
        check(metadata.findtext(NUSPEC_NAMESPACE + "version") == "1.0.0", "the nuspec's version")
        check(metadata.findtext(NUSPEC_NAMESPACE + "readme") in package.namelist(), "the nuspec's readme")
        group = metadata.find(NUSPEC_NAMESPACE + "dependencies/" + NUSPEC_NAMESPACE + "group")
        check(group.get("targetFramework") == ".NETStandard2.0", "the dependency group's framework")

        targets = ElementTree.fromstring(package.read("build/net461/Tavro.SignaturePad.targets"))
        copied = targets.findall(".//" + MSBUILD_NAMESPACE + "None")
        check(len(copied) == 1, "the targets file copies one file")
        included = copied[0].get("Include").replace("$(MSBuildThisFileDirectory)", "build/net461/")
        check(os.path.normpath(included.replace("\\", "/")) == "runtimes/win-x86/native/Tavro_OPOS.dll",
              "the targets file copies " + included)
        check(copied[0].findtext(MSBUILD_NAMESPACE + "Link") == "Tavro_OPOS.dll", "the copy's name")
        for entry in package.infolist():
            check(entry.date_time == (2023, 11, 14, 22, 13, 20), entry.filename + " carries " + str(entry.date_time))
    print("all passed")


if __name__ == "__main__":
    main()
