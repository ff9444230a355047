#!/usr/bin/env python3
"""Packs the game's content for the web build.

pack_content.py --content content/ --out DIR FILE...

Writes each content FILE (a JSON file under --content) to the same place under DIR/content
without the whitespace that only people read (the page parses a third as many bytes at
start-up), and DIR/unicodes.txt: the characters the game can draw, for cutting the font down
to them: printable ASCII (every text the code writes) and every character of the content's
texts. A content file that is not JSON stops the build with its name.
"""
import argparse
import json
import os
import sys

from files import write_if_changed


def characters(value, out):
    if isinstance(value, str):
        out.update(value)
    elif isinstance(value, list):
        for v in value:
            characters(v, out)
    elif isinstance(value, dict):
        for k, v in value.items():
            characters(k, out)
            characters(v, out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()

    # Printable ASCII, and the times sign of the reward sum the race status writes.
    drawn = {chr(c) for c in range(0x20, 0x7F)} | {"\u00d7"}
    for path in a.files:
        with open(path, "rb") as f:
            try:
                data = json.loads(f.read())
                # Python writes each number back as the same double (and refuses infinities).
                text = json.dumps(data, separators=(",", ":"), ensure_ascii=False,
                                  allow_nan=False)
            except ValueError as e:
                sys.exit(f"pack_content.py: {path}: {e}")
        characters(data, drawn)
        rel = os.path.relpath(path, a.content)
        write_if_changed(os.path.join(a.out, "content", rel), text.encode())
    codes = "\n".join(f"U+{ord(c):04X}" for c in sorted(drawn) if ord(c) >= 0x20)
    write_if_changed(os.path.join(a.out, "unicodes.txt"), (codes + "\n").encode())


if __name__ == "__main__":
    main()
