#!/usr/bin/env python3
"""Formatting and lint over the whole tree, as tests.

  lint.py format SOURCE_DIR
      clang-format must leave every C++ source of src/, tests/, bench/ and fuzz/ as it is.
  lint.py tidy SOURCE_DIR JOBS BUILD_DIR...
      clang-tidy (the checks in .clang-tidy) must find nothing in any file that one of the
      builds compiles, read from their compile databases and run JOBS at a time (0: one per
      core this process may run on). Every C++
      source of the tree must be compiled by one of the builds given (a build that is not
      there is skipped, and the sources only it compiles are then named as unchecked).

A file that passed is remembered by the hash of what clang-tidy reads (the file and every
header it includes, as the build's own dependency list names them, or else as the
preprocessor sees them), the command's flags and the checks, in a cache outside the tree
(PITCHLINE_LINT_CACHE, default ~/.cache/pitchline-lint): an unchanged file is not checked
again, in this tree or a clone.
"""
import concurrent.futures
import hashlib
import json
import os
import pathlib
import shlex
import subprocess
import sys

FORMAT = "clang-format-14"
TIDY = "clang-tidy-14"
FOLDERS = ("src", "tests", "bench", "fuzz")
# Probes that must not compile (the gameplay boundary's tests build them to see them fail).
NOT_COMPILED = ("tests/engine/boundary/",)
SUFFIXES = (".cpp", ".hpp", ".h")


def sources(root, suffixes=SUFFIXES):
    found = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in suffixes and path.is_file():
                found.append(path)
    return found


def check_format(root):
    files = [str(p.relative_to(root)) for p in sources(root)]
    run = subprocess.run([FORMAT, "--dry-run", "--Werror", *files], cwd=root,
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        print(f"lint: clang-format would change the files above (run {FORMAT} -i on them)")
        return 1
    print(f"lint: {len(files)} files formatted as .clang-format says")
    return 0


def command_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def emscripten_flags(compiler):
    """The flags em++ adds before handing a file to clang, which clang-tidy must add too."""
    out = subprocess.run([compiler, "--cflags"], capture_output=True, text=True, check=True)
    return shlex.split(out.stdout)


class Unit:
    """One file of one compile database: how to preprocess it and how to tidy it."""

    def __init__(self, entry, build):
        args = command_of(entry)
        if os.path.basename(args[0]) == "ccache":
            args = args[1:]
        self.file = pathlib.Path(entry["file"]).resolve()
        self.directory = entry["directory"]
        self.build = build
        self.args = args
        self.object = None
        if "-o" in args:
            self.object = str(pathlib.Path(self.directory, args[args.index("-o") + 1]).resolve())
        self.extra = []
        if os.path.basename(args[0]).startswith("em++"):
            self.extra = emscripten_flags(args[0])

    def preprocess_command(self):
        out = [self.args[0]]
        skip = False
        for a in self.args[1:]:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD"):
                continue
            out.append(a)
        return out + ["-E", "-C", "-P", "-w", "-o", "-"]

    def tidy_command(self):
        extra = [f"--extra-arg-before={a}" for a in self.extra]
        return [TIDY, "-p", str(self.build), "--quiet", "--warnings-as-errors=*", *extra,
                str(self.file)]


def build_deps(build):
    """Every object's headers as the last build of `build` found them: {object: [path]}.
    Objects whose list is out of date are left out."""
    run = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True,
                         text=True)
    deps, current = {}, None
    for line in run.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            target, _, state = line.partition(": ")
            current = [] if state.endswith("(VALID)") else None
            if current is not None:
                deps[str((build / target).resolve())] = current
        elif current is not None:
            current.append(line.strip())
    return deps


class Hasher:
    """Hashes of files, each file read once."""

    def __init__(self):
        self.known = {}

    def file(self, path):
        if path not in self.known:
            try:
                self.known[path] = hashlib.sha256(pathlib.Path(path).read_bytes()).digest()
            except OSError:
                self.known[path] = b"missing"
        return self.known[path]


def fingerprint(unit, root, salt, deps, hasher):
    h = hashlib.sha256(salt.encode())
    h.update(str(unit.file.relative_to(root)).encode() + b"\0")
    # Flags, with the tree's own absolute path taken out: the same sources in another clone
    # hash the same.
    h.update(" ".join(unit.args[1:]).replace(str(root), "@ROOT@").encode() + b"\0")
    h.update(" ".join(unit.extra).encode() + b"\0")
    headers = deps.get(unit.object)
    if headers is not None:
        for path in headers:
            full = pathlib.Path(unit.directory, path).resolve()
            shown = str(full).replace(str(root), "@ROOT@")
            h.update(shown.encode() + b"\0" + hasher.file(full))
        return h.hexdigest()
    pre = subprocess.run(unit.preprocess_command(), cwd=unit.directory, capture_output=True)
    if pre.returncode != 0:
        return None
    h.update(pre.stdout.replace(str(root).encode(), b"@ROOT@"))
    return h.hexdigest()


def tidy_one(unit, root, cache, key):
    if key and (cache / key).exists():
        return unit, True, "", True
    run = subprocess.run(unit.tidy_command(), cwd=root, capture_output=True, text=True)
    ok = run.returncode == 0
    if ok and key:
        (cache / key).touch()
    return unit, ok, run.stdout + run.stderr, False


def check_tidy(root, jobs, builds):
    units = {}
    for build in builds:
        database = build / "compile_commands.json"
        if not database.exists():
            print(f"lint: no compile database in {build}: skipped")
            continue
        for entry in json.loads(database.read_text()):
            unit = Unit(entry, build)
            if root not in unit.file.parents or build in unit.file.parents:
                continue
            if not str(unit.file.relative_to(root)).startswith(NOT_COMPILED):
                units.setdefault(unit.file, unit)
    unchecked = [p for p in sources(root, (".cpp",)) if p.resolve() not in units and
                 not str(p.relative_to(root)).startswith(NOT_COMPILED)]
    cache = pathlib.Path(os.environ.get("PITCHLINE_LINT_CACHE",
                                        pathlib.Path.home() / ".cache" / "pitchline-lint"))
    cache.mkdir(parents=True, exist_ok=True)
    salt = (root / ".clang-tidy").read_text() + subprocess.run(
        [TIDY, "--version"], capture_output=True, text=True).stdout
    deps, hasher = {}, Hasher()
    for build in builds:
        if (build / "build.ninja").exists():
            deps.update(build_deps(build))
    keys = {u.file: fingerprint(u, root, salt, deps, hasher) for u in units.values()}
    failed, reused = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        done = [pool.submit(tidy_one, u, root, cache, keys[u.file]) for u in units.values()]
        for future in concurrent.futures.as_completed(done):
            unit, ok, output, cached = future.result()
            reused += cached
            if not ok:
                failed.append(unit.file.relative_to(root))
                sys.stdout.write(output)
    for path in unchecked:
        print(f"lint: {path.relative_to(root)} is compiled by none of the builds given")
    for path in sorted(failed):
        print(f"lint: clang-tidy finds faults in {path}")
    print(f"lint: clang-tidy over {len(units)} files ({reused} unchanged since they passed)")
    return 1 if failed or unchecked else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "format":
        return check_format(pathlib.Path(argv[1]).resolve())
    if len(argv) >= 4 and argv[0] == "tidy":
        jobs = int(argv[2]) or len(os.sched_getaffinity(0))
        return check_tidy(pathlib.Path(argv[1]).resolve(), jobs,
                          [pathlib.Path(b).resolve() for b in argv[3:]])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
