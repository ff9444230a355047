// What the web front end asks of the page it runs in: web storage, the console, vibration,
// beacons, messages shown over the game, the query of the page's address and its safe area.
#pragma once

#include <optional>
#include <string>

#include "app/layout/ui_layout.hpp"

namespace pl::web {

/// Every item of localStorage whose key starts with `prefix`, as a JSON object of strings;
/// nullopt when the storage cannot be read at all (refused, as in some private modes).
std::optional<std::string> StorageItems(const std::string& prefix);
/// Writes one item at once. False when the storage refuses it (full, or no storage).
bool StorageSet(const std::string& key, const std::string& value);
void StorageRemove(const std::string& key);
/// True while this page holds the save across the browser's tabs (the page takes it before the
/// game starts); false when another tab of the game has it.
bool SaveHeld();

/// True when the browser asks pages for reduced motion (`prefers-reduced-motion: reduce`).
bool PrefersReducedMotion();

/// One line in the browser's console: `level` 0 info, 1 warning, 2 error.
void Console(int level, const std::string& text);
/// Asks for `patternJson` (an array of on/off milliseconds) where the page can vibrate.
void Vibrate(const std::string& patternJson);
/// Posts `body` (JSON) to `url` with navigator.sendBeacon, where the browser has it.
void Beacon(const std::string& url, const std::string& body);
/// A message over the game that goes away by itself (`fatal`: stays, in place of the game).
void Notice(const std::string& text, bool fatal = false);
/// Hands the page a race the player shares (window.pitchlineShare): `recording`, its text, is
/// downloaded as `fileName`, and `packed` (base64url: the link's format, then the race packed;
/// empty when it makes no link) is deflated into a link to the page.
void ShareRace(const std::string& recording, const std::string& fileName,
               const std::string& packed);
/// The value of `name` in the page's query (?name=value), or nullopt.
std::optional<std::string> Query(const std::string& name);

/// What the phone keeps for itself on each side (notch, rounded corners, home bar), in CSS
/// pixels, as the page's CSS gives it.
layout::Insets SafeArea();
/// Hands the page the screen it mirrors for assistive technology (JSON, as pl_web_screen).
void ShowScreen(const std::string& screenJson);
/// Suspends (true) or resumes the page's sound output.
void SuspendSound(bool suspended);

}  // namespace pl::web
