#!/usr/bin/env python3
"""Writes the files the page reads (the packed content, the cut fonts) into a C++ source, so
that they are part of the wasm and the page needs no file system (Emscripten's file system is
a third of its script).

embed_files.py --out FILE.cpp SOURCE@PATH...

Each SOURCE is read whole and can be read in the game at PATH (as it is read natively from the
file system). An argument may carry the linker's form, "SHELL:--embed-file SOURCE@PATH". The same
PATH twice, or a PATH that is not absolute, stops the build with its name.
"""
import argparse
import sys

from files import write_if_changed

PLAIN = set(range(0x20, 0x7F)) - {ord('"'), ord("\\"), ord("?")}


def literal(data, width=96):
    """The bytes as C++ string literal pieces, each at most about `width` characters."""
    pieces, piece = [], []
    length = 0
    for b in data:
        text = chr(b) if b in PLAIN else "\\%03o" % b
        piece.append(text)
        length += len(text)
        if length >= width:
            pieces.append('"%s"' % "".join(piece))
            piece, length = [], 0
    if piece or not pieces:
        pieces.append('"%s"' % "".join(piece))
    return pieces


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()

    files = []
    seen = set()
    for arg in a.files:
        arg = arg.removeprefix("SHELL:").removeprefix("--embed-file").strip()
        source, sep, path = arg.rpartition("@")
        if not sep or not path.startswith("/"):
            sys.exit(f"embed_files.py: {arg}: give SOURCE@/PATH")
        if path in seen:
            sys.exit(f"embed_files.py: {path} is given twice")
        seen.add(path)
        with open(source, "rb") as f:
            files.append((path, f.read()))

    out = [
        "// Written by web/embed_files.py at build time: the files the page reads.",
        '#include "app/web/packed_files.hpp"',
        "",
        "namespace pl::web {",
        "",
        "const PackedFile kPackedFiles[] = {",
    ]
    for path, data in sorted(files):
        out.append('    {"%s", %d,' % (path, len(data)))
        out.extend("     " + p for p in literal(data))
        out.append("    },")
    out += [
        "};",
        "const size_t kPackedFileCount = sizeof kPackedFiles / sizeof kPackedFiles[0];",
        "",
        "}  // namespace pl::web",
        "",
    ]
    write_if_changed(a.out, "\n".join(out).encode())


if __name__ == "__main__":
    main()
