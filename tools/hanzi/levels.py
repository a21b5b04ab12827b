#!/usr/bin/env python3
"""Writes frontends/common/src/XmlHanziLevels.inc: the characters of each level of the tables of
East Asia by which the readings of a file are weighed, as the C library's converters read the
bytes of each level (through the iconv program, which reads them as its library does):

  - GB2312's hanzi, rows 0xB0 to 0xD7 (the first level) and 0xD8 to 0xF7 (the second);
  - Big5's, 0xA440 to 0xC67E (its first level) and 0xC940 to 0xF9D5 (its second);
  - JIS X 0208's kanji, rows 16 to 47 and 48 to 84 (0xB0 to 0xCF and 0xD0 to 0xF4 of EUC-JP);
  - KS X 1001's Hangul, rows 16 to 40 (0xB0 to 0xC8 of EUC-KR).

    tools/hanzi/levels.py [OUTPUT]

Each level is written as a string of its characters (of UTF-32, so that a compiler makes the
table of them without decoding any), in the order of their bytes. The table is
run by hand, when the C library's converters change what they read; the file it writes is kept
in the project, so that a build needs neither Python nor a pass over the converters, and a
program builds nothing of it when it starts. A test reads the levels through the converters
again and holds the file to them.
"""
import subprocess
import sys

EUC_TRAILS = [(0xA1, 0xFE)]
BIG5_TRAILS = [(0x40, 0x7E), (0xA1, 0xFE)]

# The name of each level in the file, the encoding, its lead bytes, its trail bytes, and its last
# pair.
LEVELS = [
    ("kGb2312First", "GB2312", 0xB0, 0xD7, EUC_TRAILS, 0xD7FE),
    ("kGb2312Second", "GB2312", 0xD8, 0xF7, EUC_TRAILS, 0xF7FE),
    ("kBig5First", "BIG5", 0xA4, 0xC6, BIG5_TRAILS, 0xC67E),
    ("kBig5Second", "BIG5", 0xC9, 0xF9, BIG5_TRAILS, 0xF9D5),
    ("kJisFirst", "EUC-JP", 0xB0, 0xCF, EUC_TRAILS, 0xCFFE),
    ("kJisSecond", "EUC-JP", 0xD0, 0xF4, EUC_TRAILS, 0xF4FE),
    ("kKsHangul", "EUC-KR", 0xB0, 0xC8, EUC_TRAILS, 0xC8FE),
]

# The code points that the tables are kept for: from the first ideograph to the last Hangul
# syllable of the basic plane.
FIRST, END = 0x3400, 0xFB00


def characters(encoding, lead, last_lead, trails, last):
    """The characters that the pairs of the level read as, in their order: each pair on a line of
    its own, so that one that is none of the encoding's characters, left out, takes no other
    with it."""
    pairs = [bytes([l, t]) for l in range(lead, last_lead + 1) for a, b in trails for t in range(a, b + 1)
             if (l << 8 | t) <= last]
    read = subprocess.run(["iconv", "-c", "-f", encoding, "-t", "UTF-8"], input=b"\n".join(pairs) + b"\n",
                          capture_output=True, check=False).stdout.decode("utf-8")
    lines = read.split("\n")
    if len(lines) != len(pairs) + 1:
        sys.exit(f"iconv of {encoding}: {len(lines) - 1} lines for {len(pairs)} pairs")
    return "".join(c for line in lines for c in line if FIRST <= ord(c) < END)


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    output = sys.argv[1] if len(sys.argv) == 2 else "frontends/common/src/XmlHanziLevels.inc"
    with open(output, "w", encoding="utf-8") as out:
        out.write("// The characters of each level of the tables of East Asia that the readings of a file are\n")
        out.write("// weighed by, in the order of their bytes, as the C library's converters read them: written\n")
        out.write("// by tools/hanzi/levels.py. Not edited by hand.\n")
        for name, encoding, lead, last_lead, trails, last in LEVELS:
            level = characters(encoding, lead, last_lead, trails, last)
            out.write(f"// {name}: {encoding}, {lead:02X}{trails[0][0]:02X} to {last:04X}, {len(level)} characters.\n")
            out.write(f"constexpr std::u32string_view {name}Characters =\n")
            for k in range(0, len(level), 40):
                out.write(f'    U"{level[k:k + 40]}"\n')
            out.write("    ;\n")
            print(f"{name}: {len(level)} characters")


if __name__ == "__main__":
    main()
