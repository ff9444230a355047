#!/bin/sh
# Runs one fuzzer of the fuzz build for SECONDS on its corpus, seeded from the game's own files.
# Usage: run_fuzzer.sh NAME SECONDS. PITCHLINE_FUZZ_BUILD names the fuzz build folder; without
# it the run is skipped (exit 77). Findings go to $PITCHLINE_FUZZ_BUILD/findings/NAME.
set -eu
name=$1
seconds=$2
[ -n "${PITCHLINE_FUZZ_BUILD-}" ] || { echo "no fuzz build: skipped"; exit 77; }
root=$(cd "$(dirname "$0")/.." && pwd)
program="$PITCHLINE_FUZZ_BUILD/fuzz/fuzz_$name"
[ -x "$program" ] || { echo "no $program: skipped"; exit 77; }
corpus="$PITCHLINE_FUZZ_BUILD/corpus/$name"
findings="$PITCHLINE_FUZZ_BUILD/findings/$name"
seeds="$PITCHLINE_FUZZ_BUILD/seeds/$name"
mkdir -p "$corpus" "$findings" "$seeds"

# Seeds: the content files (a leading byte says which kind of file each is), and the store
# files and scripts kept with the fuzzers.
case $name in
  content)
    printf '\000' | cat - "$root/content/game.json" > "$seeds/game.json"
    for f in "$root"/content/templates/*.json "$root"/content/levels/*.json; do
      printf '\001' | cat - "$f" > "$seeds/$(basename "$(dirname "$f")")-$(basename "$f")"
    done
    ;;
  store | script)
    cp "$root"/fuzz/seeds/"$name"/* "$seeds/"
    ;;
esac

exec "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "$seeds"
