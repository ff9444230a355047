#!/usr/bin/env python3
"""Fails when the code that computes a race calls an inexact math function of the C library.

The C libraries of the two builds (glibc natively, Emscripten's musl in the browser) round
functions such as sin, acos or exp differently in the last bits, so a race would differ between
them. The game links its own versions of those (src/engine/physics_box2d/pinned_math.cpp). This
check reads what the build's objects actually reference (their undefined symbols, as `nm` lists
them) and fails on any math function that is neither one of the pinned versions (the symbols
the pinned object defines) nor exact on every IEEE 754 machine.

usage: check_pinned_math.py --nm NM --pinned OBJECT [--program FILE] [--skip-without-pinned]
                            ARCHIVE[:MEMBER,...]...
An archive may be narrowed to some of its members, for a library that holds more than the
race's code. --program checks that the linked program defines every pinned function.
"""
import argparse
import os
import re
import subprocess
import sys

# The math functions of the C library (C17 and the usual extensions), without the f and l
# suffixes.
MATH = """acos asin atan atan2 cos sin tan acosh asinh atanh cosh sinh tanh exp exp2 expm1 exp10
pow10 frexp ilogb ldexp log log10 log1p log2 logb modf scalbn scalbln cbrt fabs hypot pow sqrt
erf erfc lgamma lgamma_r tgamma gamma ceil floor nearbyint rint lrint llrint round lround
llround trunc fmod remainder remquo copysign nan nextafter nexttoward fdim fmax fmin fma sincos
significand j0 j1 jn y0 y1 yn drem""".split()

# Exactly specified by IEEE 754 (correctly rounded, or exact): the same bits everywhere.
EXACT = """sqrt fabs ceil floor trunc round lround llround rint lrint llrint nearbyint fmod
remainder remquo copysign fmin fmax fdim fma ldexp scalbn scalbln frexp modf ilogb logb nextafter
nexttoward nan""".split()

NAME = re.compile(r"^(%s)[fl]?$" % "|".join(sorted(MATH, key=len, reverse=True)))
EXACT_NAME = re.compile(r"^(%s)[fl]?$" % "|".join(sorted(EXACT, key=len, reverse=True)))


def symbols(nm, path, undefined):
    """{member: set of symbols} of an archive or object, undefined or defined ones."""
    args = [nm, "-A", "-u" if undefined else "--defined-only", path]
    out = subprocess.run(args, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"check_pinned_math: {nm} cannot read {path}: {out.stderr.strip()}")
    found = {}
    for line in out.stdout.splitlines():
        where, _, rest = line.rpartition(": ")
        if not where:
            where, rest = line.split(":", 1)[0], line
        fields = rest.split()
        if not fields:
            continue
        member = where.rsplit(":", 1)[-1].split("(")[-1].rstrip(")")
        # "U name", "T name", or just "name" (llvm-nm on wasm objects).
        name = fields[-1].split("@")[0]
        found.setdefault(member, set()).add(name)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", required=True)
    ap.add_argument("--pinned", required=True)
    ap.add_argument("--program")
    ap.add_argument("--skip-without-pinned", action="store_true",
                    help="exit 77 (skipped) when the pinned object does not exist (no such build)")
    ap.add_argument("archives", nargs="+")
    a = ap.parse_args()
    if a.skip_without_pinned and not os.path.exists(a.pinned):
        print(f"skipped: {a.pinned} has not been built")
        return 77

    pinned = {s for names in symbols(a.nm, a.pinned, False).values() for s in names if NAME.match(s)}
    if not pinned:
        sys.exit(f"check_pinned_math: {a.pinned} defines no math function")
    problems = []
    for archive in a.archives:
        path, _, only = archive.partition(":")
        members = set(only.split(",")) if only else None
        for member, names in sorted(symbols(a.nm, path, True).items()):
            if members is not None and member not in members:
                continue
            for name in sorted(names):
                if NAME.match(name) and name not in pinned and not EXACT_NAME.match(name):
                    problems.append(f"{path}({member}) calls {name}, which the C libraries of the "
                                    f"native and web builds compute differently: add it to "
                                    f"pinned_math.cpp")
    if a.program:
        defined = {s for names in symbols(a.nm, a.program, False).values() for s in names}
        for name in sorted(pinned - defined):
            problems.append(f"{a.program} does not define the pinned {name}: it would use the C "
                            f"library's")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"check_pinned_math: every inexact math function called is pinned "
          f"({', '.join(sorted(pinned))})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
