#!/usr/bin/env python3
"""Writes frontends/common/src/XmlGeneralStandardHanzi.inc: the hanzi of the Table of General
Standard Chinese Characters (2013), each with its level, as the field kTGH of the Unicode
Character Database's Unihan_OtherMappings.txt lists the table: the 3,500 of the first level
(the commonly used characters), the 3,000 of the second, the 1,605 of the third (of names of
people and places, and of terms), by their number in the table.

    tools/hanzi/general_standard.py UNIHAN_OTHERMAPPINGS [OUTPUT]

UNIHAN_OTHERMAPPINGS is Unihan_OtherMappings.txt of Unihan.zip, or the same file compressed with
bzip2 as Debian's package unicode-data keeps it (/usr/share/unicode/Unihan_OtherMappings.txt.bz2).
The table is run by hand, when a new version of the database changes the field; the file it
writes is kept in the project, so that a build needs neither the database nor Python.
"""
import bz2
import sys

# The last number of each level in the table.
LEVELS = (3500, 6500, 8105)


def lines(path):
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def level(number):
    for k, last in enumerate(LEVELS):
        if number <= last:
            return k + 1
    sys.exit(f"number {number} in the table: past its last, {LEVELS[-1]}")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source = sys.argv[1]
    output = sys.argv[2] if len(sys.argv) == 3 else "frontends/common/src/XmlGeneralStandardHanzi.inc"
    version = None
    table = {}
    for line in lines(source):
        if line.startswith("# Unicode version:"):
            version = "Unicode " + line.split(":", 1)[1].strip()
        if line.startswith("#") or "\tkTGH\t" not in line:
            continue
        code, _, value = line.rstrip("\n").split("\t")
        # "2013:6602": the year of the table and the character's number in it.
        number = int(value.split()[0].split(":")[1])
        table[int(code[2:], 16)] = level(number)
    if len(table) < 8000:
        sys.exit(f"{source}: {len(table)} characters of kTGH, where the table holds 8105: not the file asked for")
    with open(output, "w", encoding="utf-8") as out:
        out.write("// The hanzi of the Table of General Standard Chinese Characters (2013), each with its level\n")
        out.write("// (1 to 3), in the order of their code points: written by tools/hanzi/general_standard.py from\n")
        out.write("// the field kTGH of the Unicode Character Database (Unihan_OtherMappings.txt")
        out.write(f", {version})" if version else ")")
        out.write(",\n// copyright Unicode, Inc., under the Unicode License. Not edited by hand.\n")
        codes = sorted(table)
        for k in range(0, len(codes), 8):
            out.write(" ".join(f"{{0x{c:05X}, {table[c]}}}," for c in codes[k:k + 8]) + "\n")
    counts = [sum(1 for v in table.values() if v == n) for n in (1, 2, 3)]
    print(f"{output}: {len(table)} characters, of the levels 1 to 3: {counts}")


if __name__ == "__main__":
    main()
