"""Reads the Windows file properties back from built programs (Debian's
python3-pefile) and checks them against the build's version.

Usage: check_version_info.py VERSION PROGRAM.exe...
Exit status 77 (skipped) when pefile is missing.
"""

import os
import sys

try:
    import pefile
except ImportError:
    print("skipped: Debian's python3-pefile is needed")
    sys.exit(77)


def properties(path):
    pe = pefile.PE(path)
    found = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0]
    found["fixed"] = "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                      fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    return found


def main():
    version, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for path in programs:
        name = os.path.basename(path)
        got = properties(path)
        wanted = {"FileVersion": version, "ProductVersion": version,
                  "ProductName": "thermal-capture", "OriginalFilename": name,
                  "fixed": version + ".0"}
        for key, value in wanted.items():
            if got.get(key) != value:
                print("%s: %s is %r, not %r" % (name, key, got.get(key), value))
                failed = True
        if not got.get("FileDescription"):
            print("%s: no FileDescription" % name)
            failed = True
        print("%s: %s, %s" % (name, got.get("FileVersion"), got.get("FileDescription")))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
