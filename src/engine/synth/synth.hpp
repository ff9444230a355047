// The game's sounds are built from short recipes at load time, never recorded or downloaded.
//
// A recipe file is a JSON object keyed by clip name. Each recipe holds "layers", mixed
// together, and "loop" (seconds) for a clip that a source plays round and round: the clip is
// that long, and what the layers make after it is added back from its start. A layer is one
// voice:
//   "wave"      sine | square | saw | triangle | noise
//   "freq"      Hz, a number or [start, end] for a glide over the note (not used by noise)
//   "duration"  seconds of the note; or "notes": [{"freq", "duration", "gain"?}, ...] in turn
//   "start"     seconds into the clip at which the layer begins (default 0)
//   "envelope"  {"attack", "decay", "sustain", "release"}: seconds, sustain level 0..1;
//               applied to each note, which always fades in from and out to silence
//   "gain"      0..1 (default 1)
//   "lowpass"   cutoff Hz, a number or [start, end] swept over the layer; "q" its resonance
//   "tremolo"   {"rate": Hz or [start, end], "depth": 0..1}
//   "seed"      noise seed (default: derived from the clip name and layer index)
// A mix that peaks above 1 is scaled down to fit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/audio.hpp"

namespace pl {

/// Sample rate of every synthesized clip, in Hz.
inline constexpr int kSynthSampleRate = 44100;

/// Reads and checks every recipe of a file and makes its clips: mono float samples in [-1, 1]
/// at kSynthSampleRate, the same on every run, built from the recipe at the clip's first
/// samples() call. On success appends one clip per recipe (in name order) to `out`; on failure
/// leaves `out` unchanged and, if `error` is set, names the clip and field at fault.
bool SynthesizeClips(const std::string& jsonText, std::vector<pl::AudioClip>& out,
                     std::string* error);
/// The same for a recipe file already parsed (the content loader's, which checks its syntax);
/// unless `packed` is null, the recipes as read are also written there, for ClipsFromPacked.
bool SynthesizeClips(const nlohmann::json& recipes, std::vector<pl::AudioClip>& out,
                     std::string* error, std::string* packed);
/// The clips of recipes that SynthesizeClips read and packed, made as it makes them. False, with
/// `out` unchanged, when the bytes are not such recipes.
bool ClipsFromPacked(std::string_view packed, std::vector<pl::AudioClip>& out);

}  // namespace pl
