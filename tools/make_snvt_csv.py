#!/usr/bin/env python3
"""Writes SNVT.csv from the reference table of standard network variable types.

The reference has a comment line and an index column; SNVT.csv has neither, since the position of
a record is its index. Every record is checked so that the table splits into exactly six fields
per line and its Format is one of the sixteen NV format names.

Usage: tools/make_snvt_csv.py REFERENCE.csv [SNVT.csv]   (SNVT.csv in the current folder by default)
"""
import re
import sys

NV_FORMATS = ["INIT", "SCHAR", "UCHAR", "S8", "U8", "S16", "U16", "ENUM", "ARRAY", "STRUCT", "UNION", "BIT",
              "F32", "S32", "REF", "U32"]
WHOLE = re.compile(r"^[+-]?[0-9]+$")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: tools/make_snvt_csv.py REFERENCE.csv [SNVT.csv]")
    source = sys.argv[1]
    target = sys.argv[2] if len(sys.argv) > 2 else "SNVT.csv"
    with open(source, encoding="ascii") as f:
        lines = f.read().splitlines()
    if not lines or not lines[0].startswith("#"):
        sys.exit(f"{source}: the first line should be the comment line")
    records = []
    for number, line in enumerate(lines[1:], start=2):
        if not line.strip():
            continue
        fields = line.split(";")
        where = f"{source}, line {number}"
        if len(fields) != 7:
            sys.exit(f"{where}: {len(fields)} fields, expected 7")
        index, name, fmt, size, a, b, c = fields
        if int(index) != len(records):
            sys.exit(f"{where}: index {index}, expected {len(records)} (no gaps allowed)")
        for value in fields[1:]:
            if not value or re.search(r'[\x00-\x20;"]', value):
                sys.exit(f"{where}: field '{value}' is empty or holds a blank, ';' or '\"'")
        if fmt not in NV_FORMATS:
            sys.exit(f"{where}: format '{fmt}' is not an NV format name")
        for value in (size, a, b, c):
            if not WHOLE.match(value):
                sys.exit(f"{where}: '{value}' is not a whole decimal number")
        records.append(";".join(fields[1:]))
    if not records:
        sys.exit(f"{source}: no records")
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(records) + "\n")
    print(f"{target}: {len(records)} records, indexes 0 to {len(records) - 1}")


if __name__ == "__main__":
    main()
