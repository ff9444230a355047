#!/usr/bin/env python3
"""Puts the web build's site together.

stage.py --page web/page --game DIR_WITH_pitchline.js --icons DIR --out SITE [--beacon URL]

Copies the page, the game (pitchline.js, pitchline.wasm) and the icons into SITE, writes the
page's Content-Security-Policy (connect-src gets the beacon's origin, when there is one) and
the service worker, whose cache is named after the content of every other file. The icons
go in as 256-colour PNGs (png_palette.py): a first visit fetches them too.
"""
import argparse
import hashlib
import json
import os
import shutil
import sys
from urllib.parse import urlparse

from png_palette import palette_png
from files import write_if_changed

PAGE_FILES = ["index.html", "app.js", "style.css", "manifest.webmanifest"]
GAME_FILES = ["pitchline.js", "pitchline.wasm"]
ICON_FILES = ["icon-192.png", "icon-512.png", "icon-maskable-512.png"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", required=True)
    ap.add_argument("--game", required=True)
    ap.add_argument("--icons", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--beacon", default="")
    a = ap.parse_args()

    connect = ""
    if a.beacon:
        u = urlparse(a.beacon)
        if u.scheme not in ("https", "http") or not u.netloc:
            sys.exit(f"stage.py: the beacon endpoint {a.beacon!r} is not an http(s) URL")
        connect = f" {u.scheme}://{u.netloc}"

    os.makedirs(a.out, exist_ok=True)
    files = {}
    for name in PAGE_FILES:
        with open(os.path.join(a.page, name), "rb") as f:
            files[name] = f.read()
    files["index.html"] = files["index.html"].replace(b"@CONNECT@", connect.encode())
    for name in GAME_FILES:
        with open(os.path.join(a.game, name), "rb") as f:
            files[name] = f.read()
    for name in ICON_FILES:
        with open(os.path.join(a.icons, name), "rb") as f:
            files[name] = palette_png(f.read())

    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + hashlib.sha256(files[name]).digest())
    cached = ["./"] + sorted(files)
    with open(os.path.join(a.page, "sw.js"), "rb") as f:
        worker = f.read()
    worker = worker.replace(b"@HASH@", digest.hexdigest()[:16].encode())
    worker = worker.replace(b"@FILES@", json.dumps(cached).encode())
    files["sw.js"] = worker

    for name, data in files.items():
        write_if_changed(os.path.join(a.out, name), data)


if __name__ == "__main__":
    main()
