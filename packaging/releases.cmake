# The game's releases, newest first, each with its date and what changed for players. The
# AppStream release notes and the package's changelog are both made from this list; the
# newest must be the project's version.
set(PITCHLINE_RELEASES 0.1)

set(PITCHLINE_RELEASE_0.1_DATE 2026-12-24)
set(PITCHLINE_RELEASE_0.1_NOTES
  "First release: twenty levels that grow harder, raced against a computer opponent at easy, medium or hard"
  "Nitro pickups, obstacles, and an end platform of ten prize zones that multiply the diamonds you won"
  "Play with the mouse, a touch screen or the keyboard, and your progress is saved between sessions"
  "Installs as a Debian package with a menu entry, icons and a manual page")
