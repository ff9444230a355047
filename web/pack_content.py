#!/usr/bin/env python3
"""What the web build needs of the game's content besides its packed form.

pack_content.py --content content/ --out DIR FILE...

The page reads the content as the native loader packed it (pitchline_pack_content), never its
JSON. This writes DIR/unicodes.txt: the characters the game can draw, for cutting the fonts
down to them: printable ASCII (every text the code writes) and every character of the
content's texts (the FILEs, JSON under --content); and DIR/content_version.txt: the version of
the content as the game names it (16 hex digits, a digest of the name and text of every file
the loader reads, in the order it reads them), which the page checks its packed content
against, so that a packed file of other content is refused. A content file that is not JSON
stops the build with its name.
"""
import argparse
import json
import os
import sys

from files import write_if_changed

FNV_OFFSET, FNV_PRIME = 14695981039346656037, 1099511628211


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


def fold(digest, data):
    for b in data:
        digest = ((digest ^ b) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return digest


def content_version(folder):
    """As the loader folds them: the scene file, its sound recipes, then its template files."""
    def read(rel):
        with open(os.path.join(folder, rel), "rb") as f:
            return f.read()
    game = read("game.json")
    scene = json.loads(game)
    files = [("game.json", game)]
    if isinstance(scene.get("sounds"), str):
        files.append((scene["sounds"], read(scene["sounds"])))
    files += [(t, read(t)) for t in scene.get("templates", []) if isinstance(t, str)]
    digest = FNV_OFFSET
    for rel, text in files:
        digest = fold(fold(fold(digest, rel.encode()), b"\0"), text)
    return "%016x" % digest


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
            except ValueError as e:
                sys.exit(f"pack_content.py: {path}: {e}")
        characters(data, drawn)
    codes = "\n".join(f"U+{ord(c):04X}" for c in sorted(drawn) if ord(c) >= 0x20)
    write_if_changed(os.path.join(a.out, "unicodes.txt"), (codes + "\n").encode())
    write_if_changed(os.path.join(a.out, "content_version.txt"),
                     content_version(a.content).encode())


if __name__ == "__main__":
    main()
