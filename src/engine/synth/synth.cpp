// Recipes are read completely and checked before any sample is made, so that a broken file
// names its first fault and produces nothing.
#include "engine/synth/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/packed_bytes.hpp"

namespace pl {
namespace {

using nlohmann::json;

// All angles below are phase fractions times 2 * kPi, and phases are kept in [0, 1).
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSynthSampleRate;
// The upper bound for every pitch and cutoff a recipe may give. It keeps the phase step in Render
// at 0.5 or less.
constexpr double kNyquist = kRate / 2.0;
/// The longest clip a recipe may make; a typo such as 600 for 0.6 fails instead of filling memory.
constexpr double kMaxClipSeconds = 30.0;
/// Every note fades in and out over at least this long, so that no note starts or ends on a click.
constexpr double kMinFadeSeconds = 0.002;
constexpr double kDefaultQ = 0.7071;

// The order is part of the packed form: PackRecipes stores the enumerator's number, and
// UnpackRecipe takes Noise as the highest valid one. Inserting a wave elsewhere than at the end
// changes what stored bytes mean, and a wave added after Noise needs that check moved.
enum class Wave { Sine, Square, Saw, Triangle, Noise };

/// A value that moves from `from` to `to` over a stretch of sound, evenly in pitch.
struct Ramp {
    // Both ends are above 0 when read from JSON, or both stay 0 where there is no ramp, as for the
    // pitch of noise.
    double from = 0.0;
    double to = 0.0;
    // `u` runs from 0 to 1. From 200 to 800 the middle is 200 * 4^0.5 = 400, one octave from
    // either end, not 500. The equality test also spares a 0-to-0 ramp the division 0 / 0.
    double At(double u) const { return from == to ? from : from * std::pow(to / from, u); }
};

// Times are in seconds and `sustain` is a level from 0 to 1. UnpackRecipe fills the members by
// position, so their order must match the order in which PackRecipes writes them.
struct Envelope {
    double attack = 0.005;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.02;
};

// `duration` is in seconds and includes the fades. For noise `freq` stays at 0 to 0, which gives a
// phase step of 0.
struct Note {
    Ramp freq;
    double duration = 0.0;
    double gain = 1.0;
};

// The notes sound one after another from `start`, without gaps. The pitch ramp belongs to each
// note, but the lowpass and tremolo ramps stretch over the whole layer.
struct Layer {
    Wave wave = Wave::Sine;
    std::vector<Note> notes;
    double start = 0.0;
    Envelope envelope;
    double gain = 1.0;
    bool hasLowpass = false;
    Ramp lowpass;
    double q = kDefaultQ;
    bool hasTremolo = false;
    Ramp tremoloRate;
    double tremoloDepth = 0.0;
    // Must not be 0, because the xorshift steps in Render would then yield 0 for ever.
    uint32_t seed = 1;
};

// ---- Reading -------------------------------------------------------------------------------

/// Reads the fields of one recipe; the first fault is kept with the clip and field it is in.
class Reader {
  public:
    explicit Reader(std::string clip) : clip_(std::move(clip)) {}

    const std::string& message() const { return message_; }

    // Returns false in every case, so that a reading function can report and leave in one
    // statement. Later faults don't replace the first. A message reads like "jump: layers[0].freq:
    // is missing".
    bool Fail(const std::string& field, const std::string& problem) {
        if (ok_) {
            ok_ = false;
            message_ = clip_ + ": " + field + ": " + problem;
        }
        return false;
    }

    /// Refuses keys outside `known`, which are nearly always misspelt fields.
    bool OnlyKnown(const json& obj, const std::string& where,
                   std::initializer_list<const char*> known) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool found = std::any_of(known.begin(), known.end(),
                                     [&](const char* k) { return it.key() == k; });
            if (!found)
                return Fail(Join(where, it.key()), "is not a known field");
        }
        return true;
    }

    /// A number in [lo, hi] (or (lo, hi] when `openLow`).
    bool Number(const json& v, const std::string& field, double lo, double hi, bool openLow,
                double& out) {
        if (!v.is_number())
            return Fail(field, "must be a number");
        // Whole numbers are accepted too and converted here. `out` is written only after the range
        // check, so a refused value leaves the default in place.
        double x = v.get<double>();
        bool low = openLow ? x > lo : x >= lo;
        if (!std::isfinite(x) || !low || x > hi) {
            return Fail(field, "must be " + std::string(openLow ? "above " : "at least ") +
                                   Text(lo) + " and at most " + Text(hi) + ", not " + Text(x));
        }
        out = x;
        return true;
    }

    /// An optional number: `out` keeps its default when the key is absent.
    bool Optional(const json& obj, const std::string& where, const char* key, double lo, double hi,
                  bool openLow, double& out) {
        // Only an absent key counts as "not given"; a key set to null goes on to Number and is
        // refused there.
        auto it = obj.find(key);
        if (it == obj.end())
            return true;
        return Number(*it, Join(where, key), lo, hi, openLow, out);
    }

    /// A number, or [start, end], each in (lo, hi].
    bool ReadRamp(const json& v, const std::string& field, double lo, double hi, Ramp& out) {
        // A plain 440 becomes a steady ramp from 440 to 440, while [200, 800] glides. The low
        // bound is open in both forms because Ramp::At divides by `from` and raises the ratio to a
        // power, so neither end may be 0.
        if (v.is_array()) {
            if (v.size() != 2)
                return Fail(field, "must be a number or [start, end]");
            return Number(v[0], field + "[0]", lo, hi, true, out.from) &&
                   Number(v[1], field + "[1]", lo, hi, true, out.to);
        }
        if (!Number(v, field, lo, hi, true, out.from))
            return false;
        out.to = out.from;
        return true;
    }

    // Builds the path shown in messages: "layers[0]" and "freq" give "layers[0].freq". At the top
    // of a recipe `where` is empty and the key stands alone, without a leading dot.
    static std::string Join(const std::string& where, const std::string& key) {
        return where.empty() ? key : where + "." + key;
    }

  private:
    static std::string Text(double x) {
        // %g prints six significant digits at most, so sign, point and exponent fit easily in 32
        // bytes.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", x);
        return buf;
    }

    std::string clip_;
    std::string message_;
    bool ok_ = true;
};

bool ReadWave(Reader& r, const json& v, const std::string& field, Wave& out) {
    static constexpr std::pair<const char*, Wave> kWaves[] = {{"sine", Wave::Sine},
                                                              {"square", Wave::Square},
                                                              {"saw", Wave::Saw},
                                                              {"triangle", Wave::Triangle},
                                                              {"noise", Wave::Noise}};
    // get_ref demands that the value really is a string, so the type is tested first. Other types
    // fall through to the same message as an unknown name. Names must match exactly, including
    // case.
    if (v.is_string()) {
        for (const auto& [name, wave] : kWaves) {
            if (v.get_ref<const std::string&>() == name) {
                out = wave;
                return true;
            }
        }
    }
    return r.Fail(field, "must be one of sine, square, saw, triangle, noise");
}

/// Reads the pitch and length of one note; noise has no pitch.
bool ReadNote(Reader& r, const json& obj, const std::string& where, Wave wave, Note& note) {
    // `obj` is either an entry of "notes" or the layer itself, so unknown keys are left to the
    // caller, which knows which set applies.
    auto freq = obj.find("freq");
    // A pitch on noise is refused rather than ignored, so that the recipe's writer learns that it
    // would have no effect.
    if (wave == Wave::Noise) {
        if (freq != obj.end())
            return r.Fail(Reader::Join(where, "freq"), "noise has no pitch; shape it with lowpass");
    } else if (freq == obj.end()) {
        return r.Fail(Reader::Join(where, "freq"), "is missing");
    } else if (!r.ReadRamp(*freq, Reader::Join(where, "freq"), 0.0, kNyquist, note.freq)) {
        return false;
    }
    auto duration = obj.find("duration");
    if (duration == obj.end())
        return r.Fail(Reader::Join(where, "duration"), "is missing");
    return r.Number(*duration, Reader::Join(where, "duration"), 0.0, kMaxClipSeconds, true,
                    note.duration);
}

// An FNV-1a hash over the clip's name and then the layer's index. The same recipe therefore gives
// the same noise on every run, and layers of one clip differ from each other. Renaming a clip or
// reordering its layers changes the sound of its unseeded noise.
uint32_t DefaultSeed(const std::string& clip, size_t layer) {
    uint32_t h = 2166136261u;
    for (unsigned char c : clip)
        h = (h ^ c) * 16777619u;
    h = (h ^ static_cast<uint32_t>(layer)) * 16777619u;
    // Zero is replaced because the xorshift generator could never leave it.
    return h == 0 ? 0x9E3779B9u : h;
}

/// The layer's notes: a list under "notes", or the one note its own freq and duration give.
bool ReadNotes(Reader& r, const json& obj, const std::string& where, Layer& layer) {
    // Needs `layer.wave` to be set already, since that decides whether a pitch is required or
    // forbidden.
    auto notes = obj.find("notes");
    if (notes == obj.end()) {
        // The note's own gain stays 1.0 here. A "gain" in this object belongs to the layer and is
        // read by ReadLayer; taking it here as well would apply it twice.
        Note note;
        if (!ReadNote(r, obj, where, layer.wave, note))
            return false;
        layer.notes.push_back(note);
        return true;
    }
    std::string field = Reader::Join(where, "notes");
    if (obj.contains("freq") || obj.contains("duration")) {
        return r.Fail(field, "replaces freq and duration: give one or the other");
    }
    if (!notes->is_array() || notes->empty())
        return r.Fail(field, "must be a list of notes");
    for (size_t i = 0; i < notes->size(); ++i) {
        const json& n = (*notes)[i];
        std::string nw = field + "[" + std::to_string(i) + "]";
        if (!n.is_object())
            return r.Fail(nw, "must be an object");
        Note note;
        // Unknown keys are checked first, so that a misspelt "duraton" is named itself instead of
        // being reported as a missing duration.
        if (!r.OnlyKnown(n, nw, {"freq", "duration", "gain"}) ||
            !ReadNote(r, n, nw, layer.wave, note) ||
            !r.Optional(n, nw, "gain", 0.0, 1.0, false, note.gain)) {
            return false;
        }
        layer.notes.push_back(note);
    }
    return true;
}

/// The optional envelope: attack, decay, sustain and release.
bool ReadEnvelope(Reader& r, const json& obj, const std::string& where, Envelope& e) {
    // Each key is optional by itself: an envelope with only a decay keeps the default attack,
    // sustain and release.
    auto env = obj.find("envelope");
    if (env == obj.end())
        return true;
    std::string ew = Reader::Join(where, "envelope");
    if (!env->is_object())
        return r.Fail(ew, "must be an object");
    return r.OnlyKnown(*env, ew, {"attack", "decay", "sustain", "release"}) &&
           r.Optional(*env, ew, "attack", 0.0, kMaxClipSeconds, false, e.attack) &&
           r.Optional(*env, ew, "decay", 0.0, kMaxClipSeconds, false, e.decay) &&
           r.Optional(*env, ew, "sustain", 0.0, 1.0, false, e.sustain) &&
           r.Optional(*env, ew, "release", 0.0, kMaxClipSeconds, false, e.release);
}

/// The optional lowpass and tremolo (a q without a lowpass shapes nothing).
bool ReadFilters(Reader& r, const json& obj, const std::string& where, Layer& layer) {
    // An explicit flag marks the filter as present, and Render consults only that. The q has been
    // range-checked by ReadLayer before this runs.
    if (auto lp = obj.find("lowpass"); lp != obj.end()) {
        layer.hasLowpass = true;
        if (!r.ReadRamp(*lp, Reader::Join(where, "lowpass"), 0.0, kNyquist, layer.lowpass))
            return false;
    } else if (obj.contains("q")) {
        return r.Fail(Reader::Join(where, "q"), "shapes the lowpass, which is missing");
    }
    auto tr = obj.find("tremolo");
    if (tr == obj.end())
        return true;
    std::string tw = Reader::Join(where, "tremolo");
    if (!tr->is_object())
        return r.Fail(tw, "must be an object");
    // The rate is in cycles per second and must be given. The depth defaults to 0, at which the
    // tremolo leaves the level unchanged.
    layer.hasTremolo = true;
    auto rate = tr->find("rate");
    if (!r.OnlyKnown(*tr, tw, {"rate", "depth"}))
        return false;
    if (rate == tr->end())
        return r.Fail(Reader::Join(tw, "rate"), "is missing");
    return r.ReadRamp(*rate, Reader::Join(tw, "rate"), 0.0, 100.0, layer.tremoloRate) &&
           r.Optional(*tr, tw, "depth", 0.0, 1.0, false, layer.tremoloDepth);
}

/// The noise's seed: given, or made from the clip's name and the layer's place.
bool ReadSeed(Reader& r, const json& obj, const std::string& where, const std::string& clip,
              size_t index, uint32_t& out) {
    // The default is stored first, so an absent key can return at once.
    out = DefaultSeed(clip, index);
    auto seed = obj.find("seed");
    if (seed == obj.end())
        return true;
    // Fractions such as 1.0 are refused as well. An unsigned value too large for int64_t turns
    // negative in the conversion and is caught by the test below 0.
    if (!seed->is_number_integer() || seed->get<int64_t>() < 0 ||
        seed->get<int64_t>() > int64_t{0xFFFFFFFF}) {
        return r.Fail(Reader::Join(where, "seed"), "must be a whole number from 0 to 4294967295");
    }
    out = static_cast<uint32_t>(seed->get<int64_t>());
    if (out == 0)
        out = 0x9E3779B9u;  // xorshift stays at zero forever
    return true;
}

// Reads one layer in an order that matters: unknown keys first, then the wave, then the notes that
// depend on it. The chain stops at the first fault, whose text is by then on `r`.
bool ReadLayer(Reader& r, const json& obj, const std::string& where, const std::string& clip,
               size_t index, Layer& layer) {
    if (!obj.is_object())
        return r.Fail(where, "must be an object");
    if (!r.OnlyKnown(obj, where,
                     {"wave", "freq", "duration", "notes", "start", "envelope", "gain", "lowpass",
                      "q", "tremolo", "seed"})) {
        return false;
    }
    auto wave = obj.find("wave");
    if (wave == obj.end())
        return r.Fail(Reader::Join(where, "wave"), "is missing");
    if (!ReadWave(r, *wave, Reader::Join(where, "wave"), layer.wave) ||
        !ReadNotes(r, obj, where, layer) ||
        !r.Optional(obj, where, "start", 0.0, kMaxClipSeconds, false, layer.start) ||
        !r.Optional(obj, where, "gain", 0.0, 1.0, false, layer.gain) ||
        !r.Optional(obj, where, "q", 0.1, 20.0, false, layer.q) ||
        !ReadEnvelope(r, obj, where, layer.envelope) || !ReadFilters(r, obj, where, layer) ||
        !ReadSeed(r, obj, where, clip, index, layer.seed)) {
        return false;
    }
    // Each field alone may be up to 30 s, so the sum needs its own check: a start of 29 and two
    // notes of 0.6 would end at 30.2 and is refused. The release adds nothing, since it lies
    // inside the note's duration.
    double length = layer.start;
    for (const Note& n : layer.notes)
        length += n.duration;
    if (length > kMaxClipSeconds)
        return r.Fail(where, "ends after 30 s, the longest clip there is");
    return true;
}

// ---- Making sound ----------------------------------------------------------------------------

size_t Samples(double seconds) {
    // Rounds to the nearest sample. Very short times can give 0, which is why callers measuring a
    // note raise the result to 1.
    return static_cast<size_t>(std::lround(seconds * kRate));
}

/// Smooths the step of a saw or square edge over one sample, which keeps high notes from aliasing.
double Blep(double t, double dt) {
    // `t` is the phase since the edge and `dt` the phase step per sample. Just after the edge the
    // correction climbs from -1 to 0, just before it from 0 to 1. With dt = 0.1, t = 0.05 gives
    // 0.5 + 0.5 - 0.25 - 1 = -0.25, and t = 0.95 gives 0.25. When dt is 0 neither branch is taken,
    // so nothing is divided by 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

/// One pole-pair low-pass whose cutoff may move at every sample.
class LowPass {
  public:
    // The output depends on the last two inputs and outputs, so samples must be passed in order,
    // and each layer needs its own object.
    double Run(double x, double cutoff, double q) {
        // Retuning costs a sine and a cosine, so a steady cutoff is tuned once. A change of `q`
        // alone is not noticed; that suffices because q is fixed for a layer.
        if (cutoff != cutoff_)
            Tune(cutoff, q);
        double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        // The older value is shifted before the newer one is overwritten; the other order would
        // lose a sample of history.
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

  private:
    void Tune(double cutoff, double q) {
        // The cutoff is remembered as asked for, before the cap below. Storing the capped value
        // would make Run retune at every sample for high cutoffs.
        cutoff_ = cutoff;
        // The cap keeps the angle at 0.9 pi or below, clear of the half-rate point where the sine,
        // and with it alpha, falls to 0.
        double w = 2.0 * kPi * std::min(cutoff, 0.45 * kRate) / kRate;
        double alpha = std::sin(w) / (2.0 * q);
        double c = std::cos(w);
        double a0 = 1.0 + alpha;
        // All coefficients are divided by a0, so Run needs no division. The feed-forward and
        // feedback sums then cancel to a gain of 1 for a constant input.
        b0_ = (1.0 - c) / 2.0 / a0;
        b1_ = (1.0 - c) / a0;
        b2_ = b0_;
        a1_ = -2.0 * c / a0;
        a2_ = (1.0 - alpha) / a0;
    }

    // No valid cutoff is negative, so the first call to Run tunes the filter.
    double cutoff_ = -1.0;
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

/// Level of a note at sample `i` of `n`: 0 at both ends.
double EnvelopeAt(const Envelope& e, size_t i, size_t n) {
    // Converts the times to samples, which stay fractional. The minimum fade applies even where
    // the recipe says 0.
    double a = std::max(e.attack, kMinFadeSeconds) * kRate;
    double d = e.decay * kRate;
    double r = std::max(e.release, kMinFadeSeconds) * kRate;
    double total = a + d + r;
    // A note too short for its envelope keeps the proportions: with 100 samples and stages of 50,
    // 50 and 100, the shrink is 0.5 and they become 25, 25 and 50. This can push the fades below
    // the minimum length.
    if (total > static_cast<double>(n)) {
        double shrink = static_cast<double>(n) / total;
        a *= shrink;
        d *= shrink;
        r *= shrink;
    }
    double x = static_cast<double>(i);
    double level = e.sustain;
    if (x < a) {
        level = x / a;
    } else if (x < a + d) {
        // Falls in a straight line from 1 to the sustain level. With no decay this branch cannot
        // be reached, so `d` is never 0 in the division.
        level = 1.0 - (1.0 - e.sustain) * (x - a) / d;
    }
    // Counted back from the last sample, where the tail is 0 and the level with it. Multiplying,
    // rather than setting, lets the release start smoothly from whatever level the earlier stages
    // left.
    double tail = static_cast<double>(n - 1) - x;
    if (tail < r)
        level *= tail / r;
    return level;
}

// Adds one layer to `mix` without clearing it. Writes are not bounds-checked: `mix` must reach the
// layer's end, so Build has to measure notes by the same rounding and the same minimum of one
// sample.
void Render(const Layer& layer, std::vector<double>& mix) {
    size_t total = 0;
    for (const Note& n : layer.notes)
        total += std::max<size_t>(1, Samples(n.duration));
    size_t pos = Samples(layer.start);
    // One less than the count, so that the ramps arrive at their end value exactly on the last
    // sample; a single sample uses 1.0 to avoid dividing by 0.
    double layerSpan = total > 1 ? static_cast<double>(total - 1) : 1.0;
    uint32_t noise = layer.seed;
    LowPass filter;
    double tremoloPhase = 0.0;
    // Counts samples across all notes and drives the lowpass and tremolo ramps. Filter history,
    // tremolo phase and noise state also live outside the note loop, so they carry on from note to
    // note.
    size_t done = 0;
    for (const Note& note : layer.notes) {
        size_t n = std::max<size_t>(1, Samples(note.duration));
        double noteSpan = n > 1 ? static_cast<double>(n - 1) : 1.0;
        // Every note starts its wave afresh; the envelope is 0 at that point, which hides the jump
        // in phase.
        double phase = 0.0;
        for (size_t i = 0; i < n; ++i, ++done, ++pos) {
            // The fraction of a cycle this sample advances. Adding it up, instead of computing
            // phase from time, keeps the wave continuous while the pitch glides.
            double dt = note.freq.At(static_cast<double>(i) / noteSpan) / kRate;
            double s = 0.0;
            switch (layer.wave) {
                case Wave::Sine:
                    s = std::sin(2.0 * kPi * phase);
                    break;
                case Wave::Square:
                    // The square has two edges: up at phase 0 and down at 0.5. The second term
                    // shifts the phase by half a cycle so that the falling edge is smoothed by the
                    // same function with the opposite sign.
                    s = (phase < 0.5 ? 1.0 : -1.0) + Blep(phase, dt) -
                        Blep(std::fmod(phase + 0.5, 1.0), dt);
                    break;
                case Wave::Saw:
                    // The saw drops at the wrap, hence the minus: at phase 0 the raw -1 is
                    // corrected by +1 to 0, the middle of the step.
                    s = 2.0 * phase - 1.0 - Blep(phase, dt);
                    break;
                case Wave::Triangle: {
                    // The quarter-cycle shift makes the wave start at 0 and rise, like the sine:
                    // phase 0 gives 1 - 4 * 0.25 = 0, and phase 0.25 gives the peak of 1.
                    double p = std::fmod(phase + 0.25, 1.0);
                    s = 1.0 - 4.0 * std::abs(p - 0.5);
                    break;
                }
                case Wave::Noise:
                    // One 32-bit xorshift step per sample. The upper 24 bits, 0 to 16777215, are
                    // then scaled to the range from -1 up to just below 1.
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    s = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
                    break;
            }
            phase += dt;
            // Keeps only the fraction, because Blep and the wave shapes expect a phase in [0, 1).
            phase -= std::floor(phase);
            double u = static_cast<double>(done) / layerSpan;
            if (layer.hasLowpass)
                s = filter.Run(s, layer.lowpass.At(u), layer.q);
            if (layer.hasTremolo) {
                // Starts at full level and dips to 1 - depth half a cycle later: a depth of 0.4
                // swings between 1 and 0.6, never above the original level.
                s *= 1.0 - layer.tremoloDepth * 0.5 * (1.0 - std::cos(2.0 * kPi * tremoloPhase));
                tremoloPhase += layer.tremoloRate.At(u) / kRate;
                tremoloPhase -= std::floor(tremoloPhase);
            }
            mix[pos] += s * EnvelopeAt(layer.envelope, i, n) * note.gain * layer.gain;
        }
    }
}

/// A clip's recipe as read: its layers and, for a loop, its length.
struct Recipe {
    // Filled by ReadRecipe or UnpackRecipe and only read afterwards, by PackRecipes and Build.
    std::vector<Layer> layers;
    /// Seconds after which the clip starts again; 0 when it does not loop.
    double loop = 0.0;
};

/// One clip's recipe: an object of at least one layer; false with the fault on `r`.
bool ReadRecipe(Reader& r, const json& recipe, const std::string& name, Recipe& out) {
    if (!recipe.is_object())
        return r.Fail("(recipe)", "must be an object");
    // The empty path makes messages name the bare key, such as "layers".
    if (!r.OnlyKnown(recipe, "", {"layers", "loop"}))
        return false;
    auto ls = recipe.find("layers");
    if (ls == recipe.end() || !ls->is_array() || ls->empty())
        return r.Fail("layers", "must be a list of at least one layer");
    for (size_t i = 0; i < ls->size(); ++i) {
        Layer layer;
        if (!ReadLayer(r, (*ls)[i], "layers[" + std::to_string(i) + "]", name, i, layer))
            return false;
        out.layers.push_back(std::move(layer));
    }
    // The lower bound is one sample's length, so a written 0 is refused and the value 0 is left to
    // mean "no loop".
    return r.Optional(recipe, "", "loop", 1.0 / kRate, kMaxClipSeconds, false, out.loop);
}

/// The samples that `recipe` makes, mixed and scaled down where they would clip. A loop's
/// sound past its length is added back from its start, as a looping source plays it, so that
/// notes ringing over the end carry on seamlessly into the next time round.
std::vector<float> Build(const Recipe& recipe) {
    // The clip lasts as long as its latest-ending layer. Notes are rounded one by one, exactly as
    // in Render; rounding the sum instead could leave `mix` too short.
    size_t length = 0;
    for (const Layer& l : recipe.layers) {
        size_t end = Samples(l.start);
        for (const Note& n : l.notes)
            end += std::max<size_t>(1, Samples(n.duration));
        length = std::max(length, end);
    }
    size_t loop = recipe.loop > 0.0 ? std::max<size_t>(1, Samples(recipe.loop)) : 0;
    // A loop longer than the sound is filled with silence to its end.
    std::vector<double> mix(std::max(length, loop), 0.0);
    for (const Layer& l : recipe.layers)
        Render(l, mix);
    if (loop > 0) {
        // With a loop of 100 samples, sample 250 is added to sample 50, so a long tail may wrap
        // several times. Only positions before `loop` are written and only later ones read, so
        // nothing is added twice.
        for (size_t i = loop; i < mix.size(); ++i)
            mix[i % loop] += mix[i];
        mix.resize(loop);
    }
    // Measured after the loop is folded, since overlapping tails can raise the peak. A peak of 1.6
    // scales everything by 0.625, keeping the balance between layers; quieter clips are not made
    // louder.
    double peak = 0.0;
    for (double s : mix)
        peak = std::max(peak, std::abs(s));
    double scale = peak > 1.0 ? 1.0 / peak : 1.0;

    std::vector<float> samples(mix.size());
    // The clamp catches a rounding in the product or in the conversion to float that lands just
    // past 1.
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = std::clamp(static_cast<float>(mix[i] * scale), -1.0f, 1.0f);
    return samples;
}

using NamedRecipes = std::vector<std::pair<std::string, std::shared_ptr<const Recipe>>>;

/// One clip per recipe, in order; the samples are built when a clip is first played
/// (AudioClip::samples).
void MakeClips(NamedRecipes recipes, std::vector<AudioClip>& out) {
    // Appends to `out` and keeps what is there. Each maker holds its recipe by shared pointer, so
    // the recipe outlives this call; the pointers are moved out of `recipes`, which is spent
    // afterwards.
    for (auto& [name, recipe] : recipes) {
        AudioClip& clip = out.emplace_back();
        clip.name = name;
        clip.sampleRate = kSynthSampleRate;
        clip.SetMaker([recipe = std::move(recipe)] { return Build(*recipe); });
    }
}

// ---- Packed recipes ------------------------------------------------------------------------

void PackRamp(engine::PackedWriter& w, const Ramp& r) {
    w.Real64(r.from);
    w.Real64(r.to);
}

// The order of the writes is the format. It has no field names, so any change here must be matched
// in UnpackRecipe and ClipsFromPacked.
void PackRecipes(const NamedRecipes& recipes, std::string& out) {
    engine::PackedWriter w(out);
    w.Count(recipes.size());
    for (const auto& [name, recipe] : recipes) {
        w.Text(name);
        w.Real64(recipe->loop);
        w.Count(recipe->layers.size());
        for (const Layer& l : recipe->layers) {
            w.Byte(static_cast<uint8_t>(l.wave));
            w.Count(l.notes.size());
            for (const Note& n : l.notes) {
                PackRamp(w, n.freq);
                w.Real64(n.duration);
                w.Real64(n.gain);
            }
            w.Real64(l.start);
            w.Real64(l.envelope.attack);
            w.Real64(l.envelope.decay);
            w.Real64(l.envelope.sustain);
            w.Real64(l.envelope.release);
            w.Real64(l.gain);
            // Bit 0 stands for the lowpass and bit 1 for the tremolo, so both together give 3.
            // Their ramps are written even when unused, which gives every layer the same layout
            // apart from its notes.
            w.Byte(static_cast<uint8_t>((l.hasLowpass ? 1 : 0) | (l.hasTremolo ? 2 : 0)));
            PackRamp(w, l.lowpass);
            w.Real64(l.q);
            PackRamp(w, l.tremoloRate);
            w.Real64(l.tremoloDepth);
            w.Raw(l.seed);
        }
    }
}

/// A number read back: finite, and within [lo, hi] as the recipe reader held it.
bool Within(double x, double lo, double hi) {
    return std::isfinite(x) && x >= lo && x <= hi;
}

// Unlike the JSON reader this admits 0, because noise and unused filters are stored as ramps from
// 0 to 0.
bool UnpackRamp(engine::PackedReader& in, Ramp& r) {
    r.from = in.Real64();
    r.to = in.Real64();
    return Within(r.from, 0.0, kNyquist) && Within(r.to, 0.0, kNyquist);
}

/// A recipe as PackRecipes wrote it; the lengths are held to what the reader allows, so that a
/// damaged file cannot ask for a clip of any length.
bool UnpackRecipe(engine::PackedReader& in, Recipe& out) {
    out.loop = in.Real64();
    if (!Within(out.loop, 0.0, kMaxClipSeconds))
        return false;
    out.layers.resize(in.Items());
    if (out.layers.empty())
        return false;
    for (Layer& l : out.layers) {
        const uint8_t wave = in.Byte();
        // Checked before the cast, so that `l.wave` only ever holds one of the named waves.
        if (wave > static_cast<uint8_t>(Wave::Noise))
            return false;
        l.wave = static_cast<Wave>(wave);
        l.notes.resize(in.Items());
        double length = 0.0;
        for (Note& n : l.notes) {
            if (!UnpackRamp(in, n.freq))
                return false;
            n.duration = in.Real64();
            n.gain = in.Real64();
            length += n.duration;
            if (!Within(n.duration, 0.0, kMaxClipSeconds) || !Within(n.gain, 0.0, 1.0))
                return false;
        }
        l.start = in.Real64();
        // Braces guarantee that the four reads happen from left to right; as ordinary function
        // arguments their order would be unspecified and the fields could be swapped.
        l.envelope = {in.Real64(), in.Real64(), in.Real64(), in.Real64()};
        l.gain = in.Real64();
        const uint8_t flags = in.Byte();
        l.hasLowpass = (flags & 1) != 0;
        l.hasTremolo = (flags & 2) != 0;
        // The result is kept and judged below, together with the layer's other fields.
        const bool ramps = UnpackRamp(in, l.lowpass);
        l.q = in.Real64();
        const bool rate = UnpackRamp(in, l.tremoloRate);
        l.tremoloDepth = in.Real64();
        l.seed = in.Raw<uint32_t>();
        const Envelope& e = l.envelope;
        // Start and note lengths are checked as a sum, matching the limit in ReadLayer.
        if (!ramps || !rate || !Within(l.start + length, 0.0, kMaxClipSeconds) ||
            !Within(e.attack, 0.0, kMaxClipSeconds) || !Within(e.decay, 0.0, kMaxClipSeconds) ||
            !Within(e.sustain, 0.0, 1.0) || !Within(e.release, 0.0, kMaxClipSeconds) ||
            !Within(l.gain, 0.0, 1.0) || !Within(l.q, 0.0, 20.0) ||
            !Within(l.tremoloDepth, 0.0, 1.0) || flags > 3)
            return false;
    }
    return in.ok();
}

}  // namespace

// Parses the text and hands the document to the overload below, asking for no packed copy. The two
// branches give the same result for bad JSON; without exceptions the parser returns a discarded
// value to test for, and the message lacks the details.
bool SynthesizeClips(const std::string& jsonText, std::vector<AudioClip>& out, std::string* error) {
    // `error` may be null, and it is left untouched on success.
    auto failed = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
#if defined(__cpp_exceptions)
    json doc;
    try {
        doc = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        return failed(std::string("recipes are not valid JSON: ") + e.what());
    }
#else
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded())
        return failed("recipes are not valid JSON");
#endif
    return SynthesizeClips(doc, out, error, nullptr);
}

// Works in three stages: read all recipes, pack them if asked, then make the clips. On a fault
// both `out` and `packed` are as they were before the call.
bool SynthesizeClips(const json& doc, std::vector<AudioClip>& out, std::string* error,
                     std::string* packed) {
    auto failed = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!doc.is_object())
        return failed("recipes must be an object keyed by clip name");

    // Every recipe is read before any clip is made, so that a fault leaves nothing half made.
    // The samples are built when a clip is first played (AudioClip::samples).
    NamedRecipes recipes;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& name = it.key();
        if (name.empty())
            return failed("a clip has an empty name");
        // A fresh reader for each clip, so that its messages begin with that clip's name.
        Reader r(name);
        auto recipe = std::make_shared<Recipe>();
        if (!ReadRecipe(r, it.value(), name, *recipe))
            return failed(r.message());
        recipes.emplace_back(name, std::move(recipe));
    }
    // Must come before MakeClips, which takes the recipes away.
    if (packed) {
        packed->clear();
        PackRecipes(recipes, *packed);
    }
    MakeClips(std::move(recipes), out);
    return true;
}

// The counterpart of PackRecipes. It returns only true or false, with no message, and adds to
// `out` only when the whole input has been accepted.
bool ClipsFromPacked(std::string_view packed, std::vector<AudioClip>& out) {
    engine::PackedReader in(packed);
    NamedRecipes recipes;
    const size_t count = in.Items();
    // Testing the reader on each round stops a bad count from running on after the data has
    // failed.
    for (size_t i = 0; i < count && in.ok(); ++i) {
        std::string name = in.Text();
        auto recipe = std::make_shared<Recipe>();
        if (!UnpackRecipe(in, *recipe) || name.empty())
            return false;
        recipes.emplace_back(std::move(name), std::move(recipe));
    }
    // Bytes left over after the last recipe mean that the data is not what PackRecipes wrote, so
    // they are refused too.
    if (!in.ok() || !in.AtEnd())
        return false;
    MakeClips(std::move(recipes), out);
    return true;
}

}  // namespace pl
