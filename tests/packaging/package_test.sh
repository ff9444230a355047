#!/usr/bin/env bash
# The Debian package as a player gets it: built by ./run package, checked by lintian, unpacked
# into an empty folder and played from another one, its menu entry, metadata and manual page
# checked by Debian's own tools.
#   package_test.sh SOURCE_DIR build | lintian | installed
set -euo pipefail
source_dir=$1
step=$2
deb_glob="$source_dir/build/package/pitchline_*.deb"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

the_deb() {
  local debs=($deb_glob)
  [ -f "${debs[0]}" ] || fail "no package in $source_dir/build/package (the build step makes it)"
  echo "${debs[0]}"
}

case "$step" in
  build)
    # The release build is reused; only the program and the installed files are brought up to
    # date. On a shared machine the build keeps to a few cores unless told otherwise.
    export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
    deb=$("$source_dir/run" package)
    [ -f "$source_dir/$deb" ] || fail "./run package printed '$deb', which is not a file"
    echo "built $deb"
    ;;

  lintian)
    deb=$(the_deb)
    report=$(lintian --info --pedantic "$deb" 2>&1 | grep -v "^running with root privileges" || true)
    echo "$report"
    if grep -q "^E:" <<<"$report"; then
      fail "lintian reports errors"
    fi
    # Every warning that stays is listed in the README with the reason; a new one fails here.
    while read -r tag; do
      grep -q -- "$tag" "$source_dir/README.md" || fail "lintian warning '$tag' is not listed in the README"
    done < <(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' <<<"$report" | sort -u)
    ;;

  installed)
    deb=$(the_deb)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/root" "$work/elsewhere" "$work/home"
    dpkg-deb -x "$deb" "$work/root"
    game="$work/root/usr/games/pitchline"
    [ -x "$game" ] || fail "the package has no usr/games/pitchline"

    # A race with the installed content, from another working folder, with a home of its own
    # and no XDG variables: the headless game keeps its store in memory and writes nothing.
    summary=$(cd "$work/elsewhere" && env -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME \
      -u PITCHLINE_CONTENT HOME="$work/home" "$game" --headless --autopilot --summary)
    echo "$summary"
    grep -qx "winner: player" <<<"$summary" || fail "the installed game did not win a race"
    written=$(find "$work/elsewhere" "$work/home" -mindepth 1)
    [ -z "$written" ] || fail "the headless race wrote files: $written"

    # One version everywhere: the program says the package's.
    version=$(dpkg-deb -f "$deb" Version)
    [ "$("$game" --version)" = "pitchline $version" ] || fail "--version says '$("$game" --version)', the package is $version"
    # Nothing in the program names the tree it was built in.
    if grep -qaF "$source_dir" "$game"; then
      fail "the installed program names the source or build folder $source_dir"
    fi

    share="$work/root/usr/share"
    for f in "$share"/applications/*.desktop; do
      desktop-file-validate "$f" || fail "desktop-file-validate: $f"
    done
    for f in "$share"/metainfo/*.metainfo.xml; do
      appstreamcli validate --no-net "$f" || fail "appstreamcli validate: $f"
    done
    for size in 48 64 128 256 512; do
      png="$share/icons/hicolor/${size}x${size}/apps/pitchline.png"
      dims=$(python3 -c 'import struct, sys; print(*struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]))' "$png")
      [ "$dims" = "$size $size" ] || fail "$png is $dims, not $size x $size"
    done
    [ -s "$share/icons/hicolor/scalable/apps/pitchline.svg" ] || fail "no scalable icon"

    man_page="$share/man/man6/pitchline.6.gz"
    rendered=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$man_page" 2>"$work/man-warnings")
    [ ! -s "$work/man-warnings" ] || fail "man reports: $(cat "$work/man-warnings")"
    for section in NAME SYNOPSIS FILES races levels --record --headless --desktop; do
      grep -q -- "$section" <<<"$rendered" || fail "the manual page does not mention $section"
    done
    echo "the installed package plays, validates and documents itself"
    ;;

  *)
    fail "unknown step '$step'"
    ;;
esac
