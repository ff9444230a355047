"""What the site's files are sent with: one home for the rules that the build's server, the
header files for static hosts and the browser test all follow.

A file whose name carries its content's hash (`pitchline.0123456789.wasm`) never changes under
that name: it is cached for a year and never asked for again. The page, the service worker and
the manifest keep their names from build to build: a browser asks the server again each time
whether they changed (and gets a 304 when they did not). Every file is stored beside its Brotli
and gzip copies (NAME.br, NAME.gz) when they are smaller, and the copy the browser accepts is
sent with Content-Encoding and `Vary: Accept-Encoding`.
"""
import re

HASH_CHARS = 10
HASHED = re.compile(r"^[A-Za-z0-9_-]+\.[0-9a-f]{%d}\.[a-z]+$" % HASH_CHARS)
# The files that keep their names and are revalidated at every visit.
REVALIDATED = ("index.html", "sw.js", "manifest.webmanifest")
IMMUTABLE = "public, max-age=31536000, immutable"
NO_CACHE = "no-cache"
# The compressed copies, best first, by the Accept-Encoding token that asks for them.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
}


def content_type(name):
    dot = name.rfind(".")
    return TYPES.get(name[dot:] if dot >= 0 else "", "application/octet-stream")


def cache_control(name):
    """The Cache-Control of the site's file `name` (a name in the site's top folder)."""
    return IMMUTABLE if HASHED.match(name) else NO_CACHE


def headers(name):
    """The headers every response for `name` carries, whatever its encoding."""
    return {
        "Content-Type": content_type(name),
        "Cache-Control": cache_control(name),
        "Vary": "Accept-Encoding",
        "X-Content-Type-Options": "nosniff",
    }


def accepted(accept_encoding):
    """The encodings an Accept-Encoding header allows (tokens without q=0), in lower case."""
    allowed = set()
    for part in (accept_encoding or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        token = fields[0].lower()
        q = 1.0
        for f in fields[1:]:
            if f.lower().startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if token and q > 0:
            allowed.add(token)
    return allowed


def headers_file(names):
    """A `_headers` file (the format of Netlify and Cloudflare Pages) for the site's `names`.
    Those hosts compress by themselves; the rules give the caching and the types."""
    lines = ["/*", "  X-Content-Type-Options: nosniff", "/", "  Cache-Control: " + NO_CACHE]
    for name in sorted(names):
        lines.append("/" + name)
        lines.append("  Cache-Control: " + cache_control(name))
        if name.endswith((".webmanifest", ".wasm")):
            lines.append("  Content-Type: " + content_type(name))
    return "\n".join(lines) + "\n"


def htaccess_file():
    """An `.htaccess` for Apache (mod_rewrite, mod_headers, mod_mime): the compressed copy the
    browser accepts, with its type from the name before .br or .gz, and the caching."""
    revalidated = "|".join(re.escape(n) for n in REVALIDATED)
    hashed = r"\.[0-9a-f]{%d}\.[a-z]+" % HASH_CHARS
    return f"""# Written by the build: send the compressed copies and cache the hashed files for good.
Options -Indexes
DirectoryIndex index.html
AddType text/javascript .js
AddType application/wasm .wasm
AddType application/manifest+json .webmanifest
AddCharset utf-8 .html .js .css
RemoveType .br .gz
AddEncoding br .br
AddEncoding gzip .gz
<IfModule mod_rewrite.c>
  RewriteEngine On
  RewriteRule ^$ index.html
  RewriteCond %{{HTTP:Accept-Encoding}} \\bbr\\b
  RewriteCond %{{REQUEST_FILENAME}}.br -f
  RewriteRule ^(.+)$ $1.br [E=no-gzip:1,E=no-brotli:1,L]
  RewriteCond %{{HTTP:Accept-Encoding}} \\bgzip\\b
  RewriteCond %{{REQUEST_FILENAME}}.gz -f
  RewriteRule ^(.+)$ $1.gz [E=no-gzip:1,E=no-brotli:1,L]
</IfModule>
<IfModule mod_headers.c>
  Header merge Vary Accept-Encoding
  Header set X-Content-Type-Options nosniff
  <FilesMatch "^({revalidated})(\\.br|\\.gz)?$">
    Header set Cache-Control "{NO_CACHE}"
  </FilesMatch>
  <FilesMatch "{hashed}(\\.br|\\.gz)?$">
    Header set Cache-Control "{IMMUTABLE}"
  </FilesMatch>
</IfModule>
<FilesMatch "^[._]">
  Require all denied
</FilesMatch>
"""
