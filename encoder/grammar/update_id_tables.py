#!/usr/bin/env python3
"""Writes the ID_CONTINUE and ID_START fragments of TLexer2.g4 from the
Unicode 4.1 identifier range files (one range a line, U+XXXX..U+YYYY or U+XXXX).

usage: update_id_tables.py <grammar> <id_start.txt> <id_continue_extra.txt> [--check]
With --check the grammar is only compared with the tables (exit 1 on a difference).
"""
import re
import sys

BEGIN = "// BEGIN ID TABLES\n"
END = "// END ID TABLES\n"


def read_ranges(path):
    ranges = []
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        m = re.fullmatch(r"U\+([0-9A-Fa-f]{4,6})(?:\.\.U\+([0-9A-Fa-f]{4,6}))?", line)
        if not m:
            raise SystemExit(f"{path}: bad line {line!r}")
        lo = int(m.group(1), 16)
        hi = int(m.group(2), 16) if m.group(2) else lo
        if hi < lo or hi > 0xFFFF:
            raise SystemExit(f"{path}: bad range {line!r}")
        ranges.append((lo, hi))
    for (a, b), (c, d) in zip(ranges, ranges[1:]):
        if c <= b:
            raise SystemExit(f"{path}: ranges not ascending at U+{c:04X}")
    return ranges


def char_set(ranges):
    items = []
    for lo, hi in ranges:
        items.append(f"\\u{lo:04X}" if lo == hi else f"\\u{lo:04X}-\\u{hi:04X}")
    # ANTLR takes a character set on one line only.
    return "[" + "".join(items) + "]"


def tables(start, extra):
    return (BEGIN +
            f"// ID_CONTINUE: ID_START plus {len(extra)} ranges, "
            f"{sum(h - l + 1 for l, h in extra)} code points.\n"
            "fragment ID_CONTINUE\n    : ID_START\n    | " + char_set(extra) + "\n    ;\n\n"
            f"// ID_START: {len(start)} ranges, {sum(h - l + 1 for l, h in start)} code points.\n"
            "fragment ID_START\n    : " + char_set(start) + "\n    ;\n" + END)


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    grammar, start_path, extra_path = argv[1:4]
    check = "--check" in argv[4:]
    start = read_ranges(start_path)
    extra = read_ranges(extra_path)
    text = open(grammar, encoding="utf-8").read()
    b = text.index(BEGIN)
    e = text.index(END) + len(END)
    new_text = text[:b] + tables(start, extra) + text[e:]
    if check:
        return 0 if new_text == text else 1
    if new_text != text:
        open(grammar, "w", encoding="utf-8").write(new_text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
