#!/usr/bin/env python3
"""docs/tables.md and docs/tables-collation.svg, drawn from the DLL's answers.

    tables.py write ANSWERS.json DOCS    writes both files into the folder DOCS
    tables.py check ANSWERS.json DOCS    fails, showing the difference, unless
                                         the files in DOCS are what it would write

ANSWERS.json is what tables_dump (docs/tools/tables_dump.cpp) writes: the
DLL's answer for each of the 256 bytes, export by export. The characters that
the bytes stand for come from Python's own code page codecs (cp1251, cp866);
the characters of code page 1257 are the DLL's own units.
"""

import difflib
import json
import os
import sys
import unicodedata
from xml.sax.saxutils import escape

PAGE = "tables.md"
PICTURE = "tables-collation.svg"
REGENERATE = "cmake --build --preset windows --target docs_tables"


def decoded(b, codec):
    try:
        return bytes([b]).decode(codec)
    except UnicodeDecodeError:
        return None


def shown(ch):
    """A character as a Markdown table cell can show it."""
    if ch is None:
        return "∅"
    code = ord(ch)
    if code < 0x20:
        return chr(0x2400 + code)  # the control pictures
    if code == 0x7F:
        return "␡"
    if code == 0x20:
        return "␠"
    names = {0xA0: "NBSP", 0xAD: "SHY"}
    if code in names:
        return f"<sub>{names[code]}</sub>"
    if unicodedata.category(ch) == "Cc":
        return "<sub>C1</sub>"
    if unicodedata.category(ch) == "Co":
        return "<sub>PUA</sub>"
    if ch == "&":
        return "&amp;"
    if ch in "|*_`\\[]<>~":
        return "\\" + ch  # no Markdown or HTML meaning
    return ch


def chart(title, cell):
    """A 16x16 Markdown table: row the high nibble, column the low one."""
    lines = [title, "", "| | " + " | ".join(f"_{c:X}" for c in range(16)) + " |",
             "|:-:|" + ":-:|" * 16]
    for row in range(16):
        cells = [cell(row * 16 + col) for col in range(16)]
        lines.append(f"| **{row:X}_** | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def mapped(ch, value, changed):
    """A cell: the character, and under it the value where it changes."""
    return f"{ch}<br>**{value}**" if changed else ch


def page(a):
    c1251 = [shown(decoded(b, "cp1251")) for b in range(256)]
    c866 = [shown(decoded(b, "cp866")) for b in range(256)]
    places = a["CompareStringA"]
    if sorted(places) != list(range(256)):
        raise SystemExit("tables.py: CompareStringA does not put the 256 bytes in 256 different places")
    for name in ("CharUpperA", "CharLowerA", "CharToOemBuffA", "OemToCharBuffA"):
        if any(not 0 <= v < 256 for v in a[name]):
            raise SystemExit(f"tables.py: {name} answered a value that is no byte")

    def count(name, of=None):
        return sum(1 for b in range(256) if a[name][b] != (b if of is None else of))

    def letter(b):
        if not a["IsCharAlphaA"][b]:
            return c1251[b]
        case = "U" if a["IsCharUpperA"][b] else "L" if a["IsCharLowerA"][b] else "–"
        return f"**{c1251[b]}**<br>{case}"

    def case(name):
        def cell(b):
            v = a[name][b]
            return mapped(c1251[b], f"{v:02X} {c1251[v]}", v != b)
        return cell

    def oem(name, source, target):
        def cell(b):
            v = a[name][b]
            return mapped(source[b], f"{v:02X} {target[v]}", v != b)
        return cell

    def unicode_cell(b):
        u = a["MultiByteToWideChar"][b]
        ch = shown(chr(u)) if u >= 0 else "∅"
        return mapped(ch, f"{u:04X}", u != b)

    def place(b):
        return mapped(c1251[b], f"{places[b]:02X}", places[b] != b)

    letters = sum(1 for v in a["IsCharAlphaA"] if v)
    upper = sum(1 for v in a["IsCharUpperA"] if v)
    lower = sum(1 for v in a["IsCharLowerA"] if v)
    sections = [
        "# The tables",
        "",
        "Every answer about a single byte comes from one of seven constant 256-entry tables in "
        "[`src/data/char_tables.cpp`](../src/data/char_tables.cpp). The letter, case, OEM and collation "
        "tables read a byte as code page 1251 (Cyrillic; the OEM side as code page 866); the Unicode map "
        "reads it as code page 1257 (Baltic).",
        "",
        "This page is drawn from what the real `morvalin.dll` answers under Wine, byte by byte, through "
        "its exports (`docs/tools/tables_dump.cpp`); the characters that a byte stands for in code pages "
        "1251 and 866 come from Python's codecs. The Windows test run draws it again and fails when it "
        f"differs from this copy; `{REGENERATE}` writes it anew.",
        "",
        "How to read a chart: the row gives a byte's high hex digit, the column its low one. A cell shows "
        "the character that the byte stands for and, in bold beneath, what the table maps it to where that "
        "differs from the byte itself. ␀ to ␟ and ␡ are the control characters, ␠ the space, NBSP the "
        "no-break space, SHY the soft hyphen, C1 a control character of the C1 set, PUA a unit of the "
        "private use area, and ∅ a byte that the code page leaves unassigned.",
        "",
        chart(f"## Letters: `AlphaSet`\n\n`IsCharAlphaA` is true (-1) for the {letters} letters, in bold; "
              f"beneath each, U where `IsCharUpperA` is true ({upper} bytes) and L where `IsCharLowerA` is "
              f"({lower} bytes).", letter),
        "",
        chart(f"## Capitals: `UpperTable`\n\n`CharUpperA`, `CharUpperBuffA`: {count('CharUpperA')} bytes "
              "change, each to the byte and character in bold.", case("CharUpperA")),
        "",
        chart(f"## Small letters: `LowerTable`\n\n`CharLowerA`, `CharLowerBuffA`: {count('CharLowerA')} bytes "
              "change.", case("CharLowerA")),
        "",
        chart(f"## Code page 1251 to 866: `AnsiToOemTable`\n\n`CharToOemA`, `CharToOemBuffA`: the byte in "
              "bold is the code page 866 byte, with the character it stands for there; a character that "
              f"866 lacks takes a look-alike. {count('CharToOemBuffA')} bytes change.",
              oem("CharToOemBuffA", c1251, c866)),
        "",
        chart(f"## Code page 866 to 1251: `OemToAnsiTable`\n\n`OemToCharA`, `OemToCharBuffA`: here the "
              "cells show the code page 866 characters, and the byte in bold is the code page 1251 byte, "
              "with its character; line drawing and blocks become ASCII look-alikes. "
              f"{count('OemToCharBuffA')} bytes change.", oem("OemToCharBuffA", c866, c1251)),
        "",
        chart("## Code page 1257 to UTF-16: `AnsiToUnicodeTable`\n\n`MultiByteToWideChar`, and backwards "
              "`WideCharToMultiByte` through the reverse map that it builds from this table: the character "
              "of each byte in code page 1257, and in bold its UTF-16 unit where that is not the byte's own "
              f"value ({count('MultiByteToWideChar')} bytes). The bytes that 1257 leaves unassigned keep "
              "a unit of their own, a C1 control or one of the private use area.", unicode_cell),
        "",
        chart("## Collation: `SortWeightTable`\n\n`CompareStringA`: each byte's place among the 256, which "
              "is its weight, in bold where it differs from the byte. With `NORM_IGNORECASE` a byte is "
              "weighed as its capital (`UpperTable`); word sort, the default, passes over apostrophes "
              "(0x27) and hyphen-minus signs (0x2D) first, and `SORT_STRINGSORT` does not. The order as "
              "a picture:", place),
        "",
        f"![The 256 bytes in the order of CompareStringA](tables-collation.svg)",
        "",
    ]
    return "\n".join(sections)


# ---- the collation picture ---------------------------------------------------

CLASSES = [  # (name, fill, legend)
    ("control", "#d9d9d9", "control"),
    ("space", "#ffffff", "space"),
    ("punctuation", "#f6c99f", "punctuation"),
    ("symbol", "#efb3c9", "symbol"),
    ("digit", "#b7dfae", "digit"),
    ("latin", "#a9c9ef", "Latin letter"),
    ("cyrillic", "#cbb7ea", "Cyrillic letter"),
    ("other", "#e6dfb8", "other letter"),
    ("unassigned", "#ffffff", "unassigned"),
]


def kind(ch):
    if ch is None:
        return "unassigned"
    category = unicodedata.category(ch)
    name = unicodedata.name(ch, "")
    if category == "Cc":
        return "control"
    if category == "Zs":
        return "space"
    if category.startswith("P"):
        return "punctuation"
    if category.startswith("S"):
        return "symbol"
    if category == "Nd":
        return "digit"
    if category.startswith("L"):
        return "latin" if "LATIN" in name else "cyrillic" if "CYRILLIC" in name else "other"
    return "symbol"


# The names of the C0 controls, the space and DEL, which the picture shows
# in their cells: the control pictures (U+2400 on) draw as boxes in many
# fonts.
CONTROL_NAMES = ("NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI "
                 "DLE DC1 DC2 DC3 DC4 NAK SYN ETB CAN EM SUB ESC FS GS RS US SP").split()


def control_name(ch):
    if ch is None:
        return None
    code = ord(ch)
    if code <= 0x20:
        return CONTROL_NAMES[code]
    return "DEL" if code == 0x7F else None


def picture(a):
    cell_w, cell_h, top, left = 46, 40, 48, 34
    order = sorted(range(256), key=lambda b: a["CompareStringA"][b])
    fill = {name: colour for name, colour, _ in CLASSES}
    width = left + 16 * cell_w + 10
    height = top + 16 * cell_h + 60
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" font-family="sans-serif">',
        f'<rect width="{width}" height="{height}" fill="white"/>',
        '<text x="4" y="18" font-size="13" font-weight="bold">The 256 bytes in the order of CompareStringA '
        "(code page 1251), read across, then down</text>",
        '<text x="4" y="36" font-size="11" fill="#555">Each cell: the character (a control by its name), '
        "and the byte in hex. The row's first place is on the left.</text>",
    ]
    for row in range(16):
        out.append(f'<text x="{left - 6}" y="{top + row * cell_h + 24}" font-size="10" fill="#555" '
                   f'text-anchor="end">{row * 16}</text>')
    for place, b in enumerate(order):
        ch = decoded(b, "cp1251")
        x = left + (place % 16) * cell_w
        y = top + (place // 16) * cell_h
        k = kind(ch)
        dash = ' stroke-dasharray="3,2"' if k == "unassigned" else ""
        out.append(f'<rect x="{x}" y="{y}" width="{cell_w - 2}" height="{cell_h - 2}" fill="{fill[k]}" '
                   f'stroke="#999"{dash}><title>byte 0x{b:02X}, place {place}</title></rect>')
        label = control_name(ch) or shown(ch)
        if label.startswith("<sub>"):
            label = label[5:-6]
        elif label.startswith("\\") or label == "&amp;":
            label = ch
        size = 15 if len(label) == 1 else 8
        out.append(f'<text x="{x + cell_w / 2 - 1:.0f}" y="{y + 19}" font-size="{size}" '
                   f'text-anchor="middle">{escape(label)}</text>')
        out.append(f'<text x="{x + cell_w / 2 - 1:.0f}" y="{y + 33}" font-size="9" fill="#444" '
                   f'text-anchor="middle">{b:02X}</text>')
    y = top + 16 * cell_h + 18
    x = 4
    for name, colour, legend in CLASSES:
        dash = ' stroke-dasharray="3,2"' if name == "unassigned" else ""
        out.append(f'<rect x="{x}" y="{y}" width="14" height="14" fill="{colour}" stroke="#999"{dash}/>')
        out.append(f'<text x="{x + 18}" y="{y + 11}" font-size="11">{legend}</text>')
        x += 24 + round(6.2 * len(legend))
    out += ["</svg>", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("write", "check"):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], encoding="utf-8") as f:
        answers = json.load(f)
    files = {PAGE: page(answers), PICTURE: picture(answers)}
    stale = False
    for name, text in files.items():
        path = os.path.join(argv[3], name)
        if argv[1] == "write":
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            continue
        try:
            with open(path, encoding="utf-8") as f:
                old = f.read()
        except FileNotFoundError:
            old = ""
        if old != text:
            stale = True
            sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), text.splitlines(True),
                                                       f"docs/{name} (committed)", f"docs/{name} (drawn now)"))
    if stale:
        print(f"\ndocs/{PAGE} or docs/{PICTURE} is not what the DLL answers now: run {REGENERATE}")
        return 1
    if argv[1] == "check":
        print(f"docs/{PAGE} and docs/{PICTURE} are what the DLL answers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
