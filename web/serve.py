#!/usr/bin/env python3
"""Serves the built site as a static host should (see site_rules.py).

serve.py --root SITE [--port N] [--host ADDR] [--log]

Each file goes out as the stored copy the browser accepts (Brotli, then gzip, then as it is),
with Content-Encoding, `Vary: Accept-Encoding`, its type, its caching, and an ETag of that
copy's content that If-None-Match answers with 304. Only files of the site's top folder are
served; names starting with "." or "_" (the header files for hosts) are not. Binds to
127.0.0.1 unless told otherwise. Prints "serving http://HOST:PORT/" once it listens (port 0
picks a free one); with --log, one line per request: METHOD PATH STATUS ENCODING BYTES (the
body's bytes sent).
Standard library only.
"""
import argparse
import hashlib
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import site_rules  # noqa: E402


class Site:
    """The site's files and their compressed copies, read once, with their ETags."""

    def __init__(self, root):
        self.root = root
        self.cache = {}

    def copy(self, name, suffix):
        """(bytes, etag) of `name` + `suffix` in the site, or None. Read again when the file
        changed, so a new build in the same folder is served at once."""
        path = os.path.join(self.root, name + suffix)
        try:
            st = os.stat(path)
        except OSError:
            return None
        key = (name + suffix, st.st_mtime_ns, st.st_size)
        hit = self.cache.get(name + suffix)
        if hit and hit[0] == key:
            return hit[1]
        with open(path, "rb") as f:
            data = f.read()
        entry = (data, '"%s"' % hashlib.sha256(data).hexdigest()[:20])
        self.cache[name + suffix] = (key, entry)
        return entry


def file_name(url_path):
    """The site's file a request's path names, or None for anything outside its top folder."""
    path = unquote(urlsplit(url_path).path)
    if path == "/":
        return "index.html"
    name = path[1:] if path.startswith("/") else ""
    if not name or "/" in name or "\\" in name or "\0" in name or name[0] in "._":
        return None
    return name


LOG_LOCK = threading.Lock()


def handler_for(site, log):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        def version_string(self):
            return "pitchline"

        def log_message(self, *args):
            pass

        def answer(self, body):
            name = file_name(self.path)
            found = site.copy(name, "") if name else None
            if found is None:
                self.note(404, "-")
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            allowed = site_rules.accepted(self.headers.get("Accept-Encoding"))
            encoding, (data, etag) = "identity", found
            for token, suffix in site_rules.ENCODINGS:
                copy = site.copy(name, suffix) if token in allowed else None
                if copy:
                    encoding, (data, etag) = token, copy
                    break
            asked = [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]
            status = 304 if etag in asked or "*" in asked else 200
            # Said before the answer goes out, so that whoever got the answer can find the line.
            self.note(status, encoding, len(data) if status == 200 and body else 0)
            self.send_response(status)
            for key, value in site_rules.headers(name).items():
                self.send_header(key, value)
            self.send_header("ETag", etag)
            if encoding != "identity":
                self.send_header("Content-Encoding", encoding)
            if status == 200:
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if status == 200 and body:
                self.wfile.write(data)

        def note(self, status, encoding, sent=0):
            if log:
                # One write per line under a lock: the server answers on several threads, and
                # print's text and newline apart would interleave with another answer's line.
                with LOG_LOCK:
                    sys.stdout.write(f"{self.command} {self.path} {status} {encoding} {sent}\n")
                    sys.stdout.flush()

        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--log", action="store_true")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.root, "index.html")):
        sys.exit(f"serve.py: no site in {a.root} (no index.html)")
    server = ThreadingHTTPServer((a.host, a.port), handler_for(Site(a.root), a.log))
    server.daemon_threads = True
    host, port = server.server_address[:2]
    print(f"serving http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
