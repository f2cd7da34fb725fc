#!/usr/bin/env python3
"""Writes the fallback character sets of the CJK fonts: the common level of each national
character standard, as UTF-8 text. Run once; its output is kept beside it. The fonts take the
characters of the language tables as well, so these sets only have to cover what a table may
use before it is compiled in."""

import pathlib


def double_byte(codec, leads, trails, last=0xFFFF):
    out = []
    for lead in leads:
        for trail in trails:
            if (lead << 8) | trail > last:
                continue
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1 and ord(text) <= 0xFFFF:
                out.append(text)
    return "".join(out)


cells = list(range(0xA1, 0xFF))
sets = {
    # JIS X 0208 level 1 kanji (rows 16-47).
    "jp.txt": double_byte("euc_jp", range(0xB0, 0xD0), cells),
    # GB 2312 level 1 hanzi (rows 16-55), the most frequent simplified characters.
    "sc.txt": double_byte("gb2312", range(0xB0, 0xD8), cells),
    # Big5 level 1 (A440-C67E), the frequently used traditional characters.
    "tc.txt": double_byte("big5", range(0xA4, 0xC7), list(range(0x40, 0x7F)) + cells, 0xC67E),
    # KS X 1001 precomposed hangul syllables (rows 16-40).
    "ko.txt": double_byte("euc_kr", range(0xB0, 0xC9), cells),
}
here = pathlib.Path(__file__).resolve().parent
for name, text in sets.items():
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    (here / name).write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(name, len(text))
