#!/usr/bin/env bash
# The Debian package as a player gets it: built by ./run package, checked by lintian, unpacked
# into an empty folder and played from another one, its menu entry, metadata and manual page
# checked by Debian's own tools.
#   package_test.sh SOURCE_DIR build | lintian | installed | desktop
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
    # Every font the program opens that this system has comes from a package it depends on
    # (the others are where other distributions keep the same font).
    depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
    fonts_found=0
    for font in $(strings -a "$game" | grep -o '/usr/share/fonts/[^ ]*\.tt[fc]' | sort -u); do
      [ -e "$font" ] || continue
      owner=$(dpkg -S "$font" | cut -d: -f1)
      grep -qx -- "$owner" <<<"$depends" ||
        fail "the program opens $font, from $owner, which the package does not depend on"
      fonts_found=$((fonts_found + 1))
    done
    [ "$fonts_found" -gt 0 ] || fail "the program names no font of this system's"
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
    for section in NAME SYNOPSIS FILES ENVIRONMENT races levels; do
      grep -q -- "$section" <<<"$rendered" || fail "the manual page does not mention $section"
    done
    # Every option the program's usage texts list is in the manual page.
    for usage in --help "races --help" "levels --help"; do
      # shellcheck disable=SC2086 # the usage's words are meant to split
      for option in $("$game" $usage | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
        grep -q -- "$option" <<<"$rendered" ||
          fail "pitchline $usage lists $option, which the manual page (packaging/pitchline.6.in) does not describe"
      done
    done
    echo "the installed package plays, validates and documents itself"
    ;;

  desktop)
    # The installed desktop game in a window, with a home of its own and no XDG variables: it
    # writes its progress and race reports where the XDG rules say, and nothing else of its own.
    deb=$(the_deb)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/root" "$work/elsewhere" "$work/home"
    dpkg-deb -x "$deb" "$work/root"
    export WORK=$work
    xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$source_dir" desktop-in-display
    ;;

  desktop-in-display)
    home=$WORK/home
    (cd "$WORK/elsewhere" && exec env -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME \
      -u XDG_CONFIG_HOME -u PITCHLINE_CONTENT HOME="$home" ALSOFT_DRIVERS=null \
      "$WORK/root/usr/games/pitchline") > "$WORK/out" 2>&1 &
    game=$!
    # The store is opened and the race-started report written as the scene loads.
    store=$home/.local/share/pitchline/settings.db
    reports=$home/.local/state/pitchline/analytics.jsonl
    # (minutes at most: the bound only ends a run that went wrong)
    for _ in $(seq 3000); do
      [ -s "$reports" ] && [ -s "$store" ] && break
      kill -0 "$game" 2>/dev/null || break
      sleep 0.1
    done
    # The window's class is the one the menu entry names, so the desktop shows its name and icon.
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$WORK"/root/usr/share/applications/*.desktop)
    [ -n "$wm_class" ] || fail "the menu entry names no StartupWMClass"
    windows=$(xdotool search --class "^${wm_class//./\\.}\$" 2>/dev/null || true)
    # Desktops that show a window's own icon get the game's, at the sizes window lists use.
    icons=""
    for w in $windows; do
      icons+=$(xprop -id "$w" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' || true)
    done
    kill -TERM "$game" 2>/dev/null || true
    rc=0
    wait "$game" || rc=$?
    cat "$WORK/out"
    [ -s "$store" ] || fail "no saved progress in $store"
    grep -q '"start"' "$reports" || fail "no race-started report in $reports"
    [ "$rc" -eq 0 ] || fail "the game ended with status $rc after SIGTERM"
    [ -n "$windows" ] || fail "no window of class $wm_class, the menu entry's StartupWMClass"
    echo "window icons:" $icons
    grep -q "Icon (48 x 48)" <<<"$icons" || fail "the window has no 48 px icon (it has: ${icons:-none})"
    # Caches of the system's graphics libraries go to ~/.cache (also an XDG folder).
    stray=$(cd "$home" && find . -type f ! -path './.local/share/pitchline/*' \
      ! -path './.local/state/pitchline/*' ! -path './.cache/*')
    [ -z "$stray" ] || fail "the desktop game wrote outside its XDG folders: $stray"
    written=$(find "$WORK/elsewhere" -mindepth 1)
    [ -z "$written" ] || fail "the desktop game wrote into its working folder: $written"
    echo "the installed desktop game writes only to its XDG folders"
    ;;

  *)
    fail "unknown step '$step'"
    ;;
esac
