#!/usr/bin/env python3
"""Lays out Tavro.SignaturePad's .nupkg, a zip file as NuGet reads it:

  Tavro.SignaturePad.nuspec                 the package's description (from Tavro.SignaturePad.manifest.xml)
  README.md                                 the package's README
  lib/netstandard2.0/Tavro.SignaturePad.dll the binding, and its XML documentation
  runtimes/win-x86/native/Tavro_OPOS.dll    the 32-bit Windows driver
  runtimes/linux-x64/native/libTavro_OPOS.so the Linux driver
  build/net461/Tavro.SignaturePad.targets   copies the Windows driver for .NET Framework projects
  [Content_Types].xml, _rels/.rels          the Open Packaging Conventions parts older NuGet clients read

Every entry carries SOURCE_DATE_EPOCH's time (or 1980-01-01), in that order, so that the same inputs give
the same bytes.

usage: make_nupkg.py --version V --binding DLL --documentation XML --windows-driver DLL --linux-driver SO --out NUPKG
"""
import argparse
import os
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ID = "Tavro.SignaturePad"

CONTENT_TYPES = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="so" ContentType="application/octet" />
  <Default Extension="xml" ContentType="application/octet" />
  <Default Extension="targets" ContentType="application/octet" />
  <Default Extension="md" ContentType="application/octet" />
</Types>
"""

RELATIONSHIPS = """<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/{id}.nuspec" Id="R1" />
</Relationships>
""".format(id=PACKAGE_ID)


def read(path):
    with open(path, "rb") as source:
        return source.read()


def entries(arguments):
    """The package's entries, name and bytes, in the order they are written."""
    nuspec = read(os.path.join(HERE, PACKAGE_ID + ".manifest.xml")).replace(b"@VERSION@", arguments.version.encode())
    return [
        ("[Content_Types].xml", CONTENT_TYPES.encode()),
        ("_rels/.rels", RELATIONSHIPS.encode()),
        (PACKAGE_ID + ".nuspec", nuspec),
        ("README.md", read(os.path.join(HERE, "..", "README.md"))),
        ("lib/netstandard2.0/" + PACKAGE_ID + ".dll", read(arguments.binding)),
        ("lib/netstandard2.0/" + PACKAGE_ID + ".xml", read(arguments.documentation)),
        ("runtimes/win-x86/native/Tavro_OPOS.dll", read(arguments.windows_driver)),
        ("runtimes/linux-x64/native/libTavro_OPOS.so", read(arguments.linux_driver)),
        ("build/net461/" + PACKAGE_ID + ".targets", read(os.path.join(HERE, PACKAGE_ID + ".targets"))),
    ]


def main():
    parser = argparse.ArgumentParser(description="Lays out Tavro.SignaturePad's .nupkg.")
    for name in ("--version", "--binding", "--documentation", "--windows-driver", "--linux-driver", "--out"):
        parser.add_argument(name, required=True)
    arguments = parser.parse_args()
    seconds = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
    date_time = time.gmtime(seconds)[:6]
    os.makedirs(os.path.dirname(os.path.abspath(arguments.out)), exist_ok=True)
    with zipfile.ZipFile(arguments.out, "w", zipfile.ZIP_DEFLATED) as package:
        for name, content in entries(arguments):
            entry = zipfile.ZipInfo(name, date_time)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            package.writestr(entry, content)
    print("wrote " + arguments.out)


if __name__ == "__main__":
    main()
