#!/usr/bin/env python3
"""Puts the web build's site together.

stage.py --page web/page --game DIR_WITH_pitchline.js --icons DIR --out SITE [--beacon URL]

Copies the page, the game (pitchline.js, pitchline.wasm) and the icons into SITE, every file
but the page, the service worker and the manifest under a name carrying its content's hash
(`pitchline.0123456789.wasm`), with the names rewritten in the files that refer to them. Writes
the page's Content-Security-Policy (connect-src gets the beacon's origin, when there is one),
the service worker, whose cache is named after the content of every other file (it fetches
them all on the first visit but the icons that only installing asks for), each file's
Brotli and gzip copies (when smaller), and the header rules of static hosts (`_headers`,
`.htaccess`; see site_rules.py). The icons go in as 256-colour PNGs (png_palette.py): a first
visit fetches them too. Files of earlier builds are removed from SITE.
"""
import argparse
import gzip
import hashlib
import json
import os
import sys
from urllib.parse import urlparse

import brotli  # Debian's python3-brotli

import site_rules
from png_palette import palette_png
from files import write_if_changed

# In the order they are named: a file is hashed after the files it refers to.
ICON_FILES = ["icon-192.png", "icon-512.png", "icon-maskable-512.png"]
GAME_FILES = ["pitchline.wasm", "pitchline.js"]
HASHED_PAGE_FILES = ["style.css", "app.js"]
KEPT_NAMES = ["manifest.webmanifest", "index.html"]
# Only installing the app asks for these: the service worker keeps them when they are first
# fetched, not on the first visit, which need not download them.
FETCHED_WHEN_ASKED = ["icon-512.png", "icon-maskable-512.png"]
HEADER_FILES = ["_headers", ".htaccess"]


def hashed_name(name, data):
    stem, ext = name.rsplit(".", 1)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:site_rules.HASH_CHARS]}.{ext}"


def refer(data, names):
    """`data` with every quoted reference to a file of `names` (old -> new) rewritten."""
    for old, new in names.items():
        data = data.replace(b'"' + old.encode() + b'"', b'"' + new.encode() + b'"')
    return data


def compressed(data):
    """The Brotli and gzip copies of `data` that are smaller than it, by suffix."""
    copies = {".br": brotli.compress(data, quality=11),
              ".gz": gzip.compress(data, compresslevel=9, mtime=0)}
    return {suffix: c for suffix, c in copies.items() if len(c) < len(data)}


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def connect_origin(beacon):
    if not beacon:
        return ""
    u = urlparse(beacon)
    if u.scheme not in ("https", "http") or not u.netloc:
        sys.exit(f"stage.py: the beacon endpoint {beacon!r} is not an http(s) URL")
    return f" {u.scheme}://{u.netloc}"


def site_files(a):
    """Every file of the site by its name there, the service worker's last."""
    sources = {}
    for name in ICON_FILES:
        sources[name] = palette_png(read(a.icons, name))
    for name in GAME_FILES:
        sources[name] = read(a.game, name)
    for name in HASHED_PAGE_FILES + KEPT_NAMES:
        sources[name] = read(a.page, name)
    sources["index.html"] = sources["index.html"].replace(
        b"@CONNECT@", connect_origin(a.beacon).encode())

    names, files = {}, {}
    for name in ICON_FILES + GAME_FILES + HASHED_PAGE_FILES:
        data = refer(sources[name], names)
        names[name] = hashed_name(name, data)
        files[names[name]] = data
    for name in KEPT_NAMES:
        files[name] = refer(sources[name], names)

    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + hashlib.sha256(files[name]).digest())
    later = {names[n] for n in FETCHED_WHEN_ASKED}
    cached = ["./"] + sorted(f for f in files if f not in later)
    worker = read(a.page, "sw.js")
    worker = worker.replace(b"@HASH@", digest.hexdigest()[:16].encode())
    worker = worker.replace(b"@FILES@", json.dumps(cached).encode())
    worker = worker.replace(b"@BUILD_FILES@", json.dumps(sorted(files)).encode())
    files["sw.js"] = worker
    return files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", required=True)
    ap.add_argument("--game", required=True)
    ap.add_argument("--icons", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--beacon", default="")
    a = ap.parse_args()

    files = site_files(a)
    written = dict(files)
    for name, data in files.items():
        for suffix, copy in compressed(data).items():
            written[name + suffix] = copy
    written["_headers"] = site_rules.headers_file(files).encode()
    written[".htaccess"] = site_rules.htaccess_file().encode()

    os.makedirs(a.out, exist_ok=True)
    for name, data in written.items():
        write_if_changed(os.path.join(a.out, name), data)
    for name in os.listdir(a.out):
        path = os.path.join(a.out, name)
        if name not in written and os.path.isfile(path):
            os.remove(path)


if __name__ == "__main__":
    main()
