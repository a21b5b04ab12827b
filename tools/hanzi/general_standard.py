#!/usr/bin/env python3
"""Writes frontends/common/src/XmlGeneralStandardHanzi.inc: the hanzi of the Table of General
Standard Chinese Characters (2013) that GB2312 does not hold, as the field kTGH of the Unicode
Character Database's Unihan_OtherMappings.txt lists the table.

    tools/hanzi/general_standard.py UNIHAN_OTHERMAPPINGS [OUTPUT]

UNIHAN_OTHERMAPPINGS is Unihan_OtherMappings.txt of Unihan.zip, or the same file compressed with
bzip2 as Debian's package unicode-data keeps it (/usr/share/unicode/Unihan_OtherMappings.txt.bz2).
The table is run by hand, when a new version of the database changes the field; the file it
writes is kept in the project, so that a build needs neither the database nor Python.
"""
import bz2
import sys


def lines(path):
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source = sys.argv[1]
    output = sys.argv[2] if len(sys.argv) == 3 else "frontends/common/src/XmlGeneralStandardHanzi.inc"
    version = None
    table = []
    for line in lines(source):
        if line.startswith("# Unicode version:"):
            version = "Unicode " + line.split(":", 1)[1].strip()
        if line.startswith("#") or "\tkTGH\t" not in line:
            continue
        code, _, _ = line.rstrip("\n").split("\t")
        table.append(int(code[2:], 16))
    if len(table) < 8000:
        sys.exit(f"{source}: {len(table)} characters of kTGH, where the table holds 8105: not the file asked for")
    outside = []
    for c in sorted(table):
        try:
            chr(c).encode("gb2312")
        except UnicodeEncodeError:
            outside.append(c)
    with open(output, "w", encoding="utf-8") as out:
        out.write("// The hanzi of the Table of General Standard Chinese Characters (2013) that GB2312 does not\n")
        out.write("// hold, in the order of their code points: written by tools/hanzi/general_standard.py from the\n")
        out.write("// field kTGH of the Unicode Character Database (Unihan_OtherMappings.txt")
        out.write(f", {version})" if version else ")")
        out.write(",\n// copyright Unicode, Inc., under the Unicode License. Not edited by hand.\n")
        for k in range(0, len(outside), 10):
            out.write(" ".join(f"0x{c:05X}," for c in outside[k:k + 10]) + "\n")
    print(f"{output}: {len(outside)} of {len(table)} characters")


if __name__ == "__main__":
    main()
