// A recording read to be watched or raced as a ghost: its input, and what makes its race the
// same race again (the seed, the store at the start, the frames, the content and the rules).
// Whatever would not replay to the same race is refused with one line, never played wrongly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/session/script.hpp"
#include "engine/scene_services.hpp"

namespace pl::app {

/// The version of the recording format this game writes and reads; a recording of a newer
/// one is refused. Raised when a recording gains what an older game would misread.
inline constexpr int kRecordingFormat = 1;

/// A recorded race: the steps and displayed frames of a session, and how it started.
struct Recording {
    Script script;
    uint64_t seed = 1;
    /// Where the random generator stood when the race's scene loaded, for a race recorded
    /// after others of its session (the seed alone gives the first race's draws).
    std::optional<uint64_t> randomState;
    long frames = 0;  // game frames of 1/60 s the session ran
    std::map<std::string, int32_t> startStore;
    std::string contentVersion;
};

struct RecordingResult {
    bool ok = false;
    Recording recording;
    std::string error;  // "race.json: was made with other content (...): it is not replayed"
};

/// The random generator's state as a recording writes it: 16 hex digits (a JSON number that
/// large is not exact in every reader).
std::string RandomStateText(uint64_t state);

/// Reads a recording from its text; `name` starts every refusal. `contentVersion` is the
/// version of the content it is to replay on (engine::Content::version()). Never throws.
RecordingResult ReadRecording(std::string_view text, const std::string& name,
                              const std::string& contentVersion);

/// What the recording's race starts from: its seed and random state, and a store in memory
/// holding its starting store, with `over` written over it.
engine::EngineServices StartOf(const Recording& recording,
                               const std::map<std::string, int32_t>& over = {});

/// Reads the recording file at `path`.
RecordingResult LoadRecording(const std::string& path, const std::string& contentVersion);

}  // namespace pl::app
