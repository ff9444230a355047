// A race in a link: a recording (as kept for best runs) in the fragment of a link to the page,
// "#race=" and then the race in the letters a URL carries as they are (base64url). The race is
// first put in a compact form of the same content (the steps as columns of small numbers: a
// step's frame and its pointer's move since the last, where the recording's text spells out
// every time and position in full), then deflated. The link's first byte, before the deflated
// race, is the link's format, so that a link of a newer game is refused before it is read.
// The page deflates in the browser; the desktop and the headless game with zlib.
#pragma once

#include <string>
#include <string_view>

#include "app/session/recording.hpp"

namespace pl::app {

/// The version of the link's form this game writes and reads; a link of a newer one is
/// refused. Raised when a link gains what an older game would misread.
inline constexpr int kRaceLinkFormat = 1;

/// What starts a race in a link's fragment, after the "#".
inline constexpr std::string_view kRaceLinkKey = "race=";

struct RaceLinkResult {
    bool ok = false;
    std::string text;   // the link's fragment, the packed race, or the recording's text
    std::string error;  // one line: "the link: is damaged (...): it is not replayed"
};

/// The compact form of the recording `recording` (its text as written): bytes that
/// UnpackRaceRecording turns back into a recording of the same content. Refused when the
/// recording holds what the form cannot carry exactly (the form is checked by unpacking it).
RaceLinkResult PackRaceRecording(std::string_view recording);

/// The recording's text from its compact form; `name` starts a refusal.
RaceLinkResult UnpackRaceRecording(std::string_view packed, const std::string& name);

/// Bytes as base64url (no padding), and back (nullopt-like: false when `text` is not).
std::string ToBase64Url(std::string_view bytes);
bool FromBase64Url(std::string_view text, std::string& bytes);

/// Finds the race in a link, a fragment ("#race=…") or the text after "#": the link's
/// format and its deflated race. False, with the refusal in `error`, when it holds none, is
/// damaged or is of a newer format.
bool SplitRaceLink(std::string_view link, const std::string& name, std::string& deflated,
                   std::string& error);

/// The line that refuses a link whose race cannot be read back.
std::string DamagedRaceLink(const std::string& name, const std::string& why);

#ifndef __EMSCRIPTEN__
/// The link's fragment ("race=…", to follow "#" in a link to the page) of the recording
/// `recording`.
RaceLinkResult EncodeRaceLink(std::string_view recording);

/// The recording's text from a link (the whole link, its fragment, or a file's text holding
/// it); `name` starts every refusal. Only the link is checked here: ReadRaceLink also
/// refuses a race of other content or rules.
RaceLinkResult DecodeRaceLink(std::string_view link, const std::string& name);

/// The recording in a link, read as a recording file is (ReadRecording): refused when the
/// link is damaged, of a newer format, or its race of other content, rules or format.
RecordingResult ReadRaceLink(std::string_view link, const std::string& name,
                             const std::string& contentVersion);
#endif

}  // namespace pl::app
