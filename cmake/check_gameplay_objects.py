#!/usr/bin/env python3
"""What the compiler and the linker saw of gameplay: fails when a gameplay object references a
symbol that one of the libraries behind the platform layer defines (Box2D, SQLite, GL, EGL, AL,
GLFW), or when a header the compiler opened for a gameplay source belongs to one of those
libraries or to the engine or the front ends. The include check reads what the sources say;
this reads what was built, so no macro can talk past it.

Headers are read from ninja's record of each object's dependencies (`ninja -t deps`), which is
the compiler's own list; the libraries' headers are the files their Debian development packages
install (`dpkg -L`), with the folders they use as a fallback where dpkg is not to be had.
"""
import argparse
import os
import subprocess
import sys

# The development packages whose headers gameplay never opens.
HEADER_PACKAGES = [
    "libbox2d-dev", "libsqlite3-dev", "libgles-dev", "libegl-dev", "libgl-dev", "libopenal-dev",
    "libglfw3-dev", "nlohmann-json3-dev", "libstb-dev", "emscripten",
]
# Where those headers live, for a machine without dpkg or without one of the packages.
HEADER_FOLDERS = [
    "/usr/include/box2d/", "/usr/include/sqlite3", "/usr/include/GL/", "/usr/include/GLES",
    "/usr/include/EGL/", "/usr/include/KHR/", "/usr/include/AL/", "/usr/include/GLFW/",
    "/usr/include/nlohmann/", "/usr/include/stb/", "/usr/share/emscripten/",
]


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def package_headers():
    headers = set()
    for package in HEADER_PACKAGES:
        try:
            listing = run(["dpkg", "-L", package])
        except (OSError, subprocess.CalledProcessError):
            continue
        for path in listing.splitlines():
            if os.path.isfile(path) and "/include/" in path:
                headers.add(os.path.realpath(path))
    return headers


def strong_definitions(library):
    """The symbols a library or archive defines for others (not weak, not local)."""
    dynamic = [] if library.endswith(".a") else ["-D"]
    listing = run(["nm", *dynamic, "--defined-only", "--format=posix", library])
    names = set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1] in "TDBRGS" and fields[1].isupper():
            names.add(fields[0].split("@")[0])
    return names


def undefined_symbols(obj):
    listing = run(["nm", "--undefined-only", "--format=posix", obj])
    return {line.split()[0].split("@")[0] for line in listing.splitlines() if line.strip()}


def opened_headers(ninja, build_dir, objects):
    """Each object's headers as the compiler reported them, from ninja's dependency log."""
    rel = [os.path.relpath(o, build_dir) for o in objects]
    listing = run([ninja, "-C", build_dir, "-t", "deps", *rel])
    deps, current = {}, None
    for line in listing.splitlines():
        if line and not line[0].isspace():
            current = line.split(":")[0]
            if "(VALID)" not in line:
                raise SystemExit(f"gameplay boundary: no dependency record for {current} "
                                 "(build it first)")
            deps[current] = []
        elif line.strip() and current:
            deps[current].append(os.path.realpath(os.path.join(build_dir, line.strip())))
    missing = [r for r in rel if r not in deps]
    if missing:
        raise SystemExit(f"gameplay boundary: no dependency record for {missing[0]} "
                         "(build it first)")
    return deps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-target", help="build this target first (a probe)")
    parser.add_argument("--ninja", default="ninja")
    parser.add_argument("--objects", required=True, help="the objects, separated by ','")
    parser.add_argument("--libraries", default="", help="libraries to check, separated by ','")
    parser.add_argument("--header-folders", default="",
                        help="more folders of library headers, separated by ','")
    args = parser.parse_args()

    if args.build_target:
        subprocess.run(["cmake", "--build", args.build_dir, "--target", args.build_target],
                       check=True, stdout=sys.stderr)
    objects = [o for o in args.objects.split(",") if o]
    libraries = [lib for lib in args.libraries.split(",") if lib and os.path.exists(lib)]
    header_folders = HEADER_FOLDERS + [os.path.realpath(f) + os.sep
                                       for f in args.header_folders.split(",") if f]

    problems = []
    owner = {}
    for library in libraries:
        for name in strong_definitions(library):
            owner.setdefault(name, os.path.basename(library))
    for obj in objects:
        for name in sorted(undefined_symbols(obj)):
            if name in owner:
                problems.append(f"{os.path.basename(obj)}: references {name} from {owner[name]}")

    forbidden_files = package_headers()
    source = os.path.realpath(args.source_dir)
    forbidden_trees = [os.path.join(source, "src", "engine") + os.sep,
                       os.path.join(source, "src", "app") + os.sep]
    for obj, headers in opened_headers(args.ninja, args.build_dir, objects).items():
        for header in headers:
            if (header in forbidden_files or any(header.startswith(t) for t in forbidden_trees)
                    or any(header.startswith(f) for f in header_folders)):
                problems.append(f"{os.path.basename(obj)}: the compiler opened {header}")

    if problems:
        print("Gameplay reaches a library or the engine behind the platform layer:")
        for problem in problems:
            print("  " + problem)
        return 1
    print(f"gameplay boundary: {len(objects)} objects reference no library symbol and open "
          "no library, engine or front-end header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
