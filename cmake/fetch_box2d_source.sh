#!/usr/bin/env bash
# Fetches Box2D's source from Debian's source packages into DEST (a folder of the build tree),
# with private apt lists so that the system's apt setup is left as it is. Prints the folder of
# the unpacked source. The source is never part of the repository.
set -euo pipefail
dest=$1
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
found=$(find "$dest" -maxdepth 2 -name CMakeLists.txt -path '*box2d-*' 2>/dev/null | head -n1)
if [ -n "$found" ]; then
  dirname "$found"
  exit 0
fi
work="$dest/apt"
mkdir -p "$work/sources" "$work/lists/partial" "$work/archives/partial"
src=/etc/apt/sources.list.d/debian.sources
if [ -f "$src" ]; then
  sed 's/^Types:.*/Types: deb-src/' "$src" >"$work/sources/debian-src.sources"
else
  # An older layout: one-line entries in sources.list.
  grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$work/sources/debian-src.list"
fi
opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources"
      -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
      -o Debug::NoLocking=1)
apt-get "${opts[@]}" update -qq >&2
(cd "$dest" && apt-get "${opts[@]}" source --download-only box2d >&2)
dsc=$(ls "$dest"/box2d_*.dsc | head -n1)
(cd "$dest" && dpkg-source --no-check -x "$dsc" >&2)
found=$(find "$dest" -maxdepth 2 -name CMakeLists.txt -path '*box2d-*' | head -n1)
[ -n "$found" ] || { echo "fetch_box2d_source: no CMakeLists.txt in the unpacked source" >&2; exit 1; }
dirname "$found"
