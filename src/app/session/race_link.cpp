/*
 * Carries a recorded race in the text of a link and back. Packing checks the JSON recording,
 * writes its fields as a compact byte string with the steps split into columns, adds a checksum
 * and unpacks the result again to prove that nothing was lost. Encoding then deflates those bytes,
 * puts a format byte in front and writes them as base64url after the link's key; decoding undoes
 * the stages in reverse order. The packed form has no field tags, so PackRaceRecording and
 * UnpackRaceRecording must change together, field by field. Failures come back as a RaceLinkResult
 * with an error text.
 */
#include "app/session/race_link.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/session/game_clock.hpp"

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

namespace pl::app {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Both limits are 4194304 and are tested while unpacking, before memory or time is spent on the
// count read. As packing ends with a trial unpacking, they bind it too.
constexpr size_t kMostSteps = 4u << 20;
constexpr size_t kMostFrames = 4u << 20;

// A pointer's position on a grid of eighths of a pixel (device pixel ratios are such
// fractions) is written as its move on that grid; any other as its float.
constexpr double kPositionGrid = 8;
// A displayed frame's length off the display's rate is written against this one.
constexpr int64_t kUsualFrameNs = 16666667;

// The keys of a recording that the compact form carries itself; any other is carried as JSON.
constexpr std::array<const char*, 11> kKnownKeys = {
    "recordedBy", "rulesVersion", "recordingFormat", "contentVersion",
    "seed",       "randomState",  "frames",          "displayedFrames",
    "startStore", "steps",        "displayedFrameNs"};

// One byte per step, saying which columns hold something for it. The low three bits are the kind:
// 0 to 2 index kPointerKinds, then kPress and kCall. A pointer move with its time and both
// coordinates on their grids and a predicted "ns" is 0x01 + 0x08 + 0x10 + 0x20 + 0x40 + 0x80 =
// 0xF9.
enum StepBits : uint8_t {
    kKindMask = 0x07,
    kTimeOnGrid = 0x08,   // t is a whole number of game frames
    kHasNs = 0x10,        // the step has "ns"
    kNsPredicted = 0x20,  // and it is the one its frame predicts
    kXOnGrid = 0x40,
    kYOnGrid = 0x80,
};
// The index is what a link stores, so reordering these names would change what existing links
// mean.
constexpr std::array<const char*, 3> kPointerKinds = {"down", "move", "up"};
constexpr uint8_t kPress = 3, kCall = 4;

class Writer {
  public:
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02, and values below 128 take one byte.
    void Varint(uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<char>(v));
    }
    // Folds the sign into the lowest bit so that small moves either way stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3.
    void Signed(int64_t v) {
        Varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
    }
    void Byte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
    // Lowest byte first by shifting, so the result does not depend on the machine's byte order.
    void Fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Double(double d) {
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        Fixed(bits, 8);
    }
    void Float(float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        Fixed(bits, 4);
    }
    // The length goes first, so the text may hold whatever bytes it likes; whole columns are
    // written this way too.
    void Text(std::string_view s) {
        Varint(s.size());
        out_.append(s);
    }
    const std::string& bytes() const { return out_; }

  private:
    std::string out_;
};

// Reads what Writer wrote, as a view: the bytes must outlive the reader and the texts taken from
// it. A failed read clears ok_, and nothing sets it again, so a caller may read several values and
// check once, but must not rely on them before that check.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    bool done() const { return at_ == in_.size(); }
    uint64_t Varint() {
        uint64_t v = 0;
        // Ten bytes at most, with shifts from 0 to 63; a tenth byte that still promises more is
        // refused. At the end of the input Byte returns 0, which ends the loop with ok_ already
        // false.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = Byte();
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok_ = false;
        return 0;
    }
    int64_t Signed() {
        const uint64_t z = Varint();
        // Undoes the folding: the second operand is all ones when the lowest bit is set. For 3
        // that is 1 ^ ~0 = -2.
        return static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    uint8_t Byte() {
        if (at_ >= in_.size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<uint8_t>(in_[at_++]);
    }
    uint64_t Fixed(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(Byte()) << (8 * i);
        return v;
    }
    double Double() {
        const uint64_t bits = Fixed(8);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float Float() {
        const auto bits = static_cast<uint32_t>(Fixed(4));
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::string_view Text() {
        const uint64_t n = Varint();
        // Compared with what is left rather than as at_ + n, which a huge n could wrap around.
        if (!ok_ || n > in_.size() - at_) {
            ok_ = false;
            return {};
        }
        const std::string_view s = in_.substr(at_, n);
        at_ += n;
        return s;
    }

  private:
    std::string_view in_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Keys that may be missing, in the order of the bits that say which are there.
enum Present : uint8_t {
    kHasRecordedBy = 1,
    kHasRulesVersion = 2,
    kHasRecordingFormat = 4,
    kHasContentVersion = 8,
    kHasRandomState = 16,
    kHasDisplayedFrames = 32,
};

/// The game frame whose start is `t`, when `t` is one (as the race's clock writes it).
bool OnFrameGrid(double t, int64_t& frame) {
    // Written as a negation so that NaN is refused as well; the upper bound keeps the rounding
    // below within int64_t.
    if (!(t >= 0) || t > 1e9)
        return false;
    const auto k = static_cast<int64_t>(std::llround(t / GAME_FRAME_SECONDS));
    // The unpacker rebuilds the time by this same multiplication, so a frame number may stand for
    // t only when the product equals it exactly. A time that is merely close is kept as a double.
    if (static_cast<double>(k) * GAME_FRAME_SECONDS != t)
        return false;
    frame = k;
    return true;
}

// 100.125 is 801 units and fits; 100.1 does not, and its float is stored instead.
bool OnPositionGrid(float v, int64_t& units) {
    const double scaled = static_cast<double>(v) * kPositionGrid;
    // The negated comparison also turns away NaN and infinities. Negative values, -0 among them,
    // fail on the sign bit and travel as floats.
    if (!(std::fabs(scaled) < 1e12) || scaled != std::floor(scaled) || std::signbit(v))
        return false;
    units = static_cast<int64_t>(scaled);
    return true;
}

/// The rate of a display whose every frame is `ns` as DisplayedFrameNs gives it, or 0.
int64_t DisplayRate(const std::vector<int64_t>& ns) {
    if (ns.empty() || ns[0] <= 0)
        return 0;
    // The first frame only suggests a rate (16666667 ns suggests 60); the loop then has to confirm
    // every frame, and one mismatch means that the lengths are written singly.
    const int64_t hz = std::llround(1e9 / static_cast<double>(ns[0]));
    if (hz < 1 || hz > 100000)
        return 0;
    for (size_t i = 0; i < ns.size(); ++i)
        if (ns[i] != DisplayedFrameNs(static_cast<int64_t>(i), hz))
            return 0;
    return hz;
}

/// The columns of the steps, each written whole after the last, so that the deflate that
/// follows finds the runs of each (a frame's move, a finger's pixel) among their own kind.
struct StepColumns {
    // The floats column is shared by x and y: a step with both off the grid puts x first, then y.
    Writer kinds, frames, times, ns, x, y, floats, names;
};

// Appends one step to the columns, or returns false for a shape that the form has no place for;
// the caller then drops the whole attempt, half-filled columns included. The last... values and
// the names carry over from step to step, and the unpacker must update its own in exactly the same
// places. Further keys in a step are not looked at here: the comparison at the end of
// PackRaceRecording catches them.
bool PackStep(const json& step, const std::vector<int64_t>& frameStarts, StepColumns& cols,
              int64_t& lastFrame, int64_t& lastNs, int64_t& lastX, int64_t& lastY,
              std::map<std::string, uint64_t>& names) {
    if (!step.is_object() || !step.contains("t") || !step["t"].is_number())
        return false;
    uint8_t bits = 0;
    if (step.contains("pointer")) {
        const json& p = step["pointer"];
        if (!p.is_string() || !step.contains("x") || !step.contains("y") ||
            !step["x"].is_number() || !step["y"].is_number())
            return false;
        const std::string kind = p.get<std::string>();
        uint8_t k = 0;
        while (k < kPointerKinds.size() && kind != kPointerKinds[k])
            ++k;
        if (k == kPointerKinds.size())
            return false;
        bits = k;
    } else if (step.contains("press") && step["press"].is_string()) {
        bits = kPress;
    } else if (step.contains("call") && step["call"].is_string()) {
        bits = kCall;
    } else {
        return false;
    }
    const double t = step["t"].get<double>();
    int64_t frame = 0;
    const bool onGrid = OnFrameGrid(t, frame);
    if (onGrid) {
        bits |= kTimeOnGrid;
        // The difference from the previous on-grid step: frame 103 after frame 100 is written as
        // 3, a single byte.
        cols.frames.Signed(frame - lastFrame);
        lastFrame = frame;
    } else {
        cols.times.Double(t);
    }
    if (step.contains("ns")) {
        if (!step["ns"].is_number_integer())
            return false;
        bits |= kHasNs;
        const int64_t ns = step["ns"].get<int64_t>();
        // The race's clock gives each input the start of its frame's displayed frame, plus one.
        const int64_t predicted = onGrid && frame < static_cast<int64_t>(frameStarts.size())
                                      ? frameStarts[static_cast<size_t>(frame)] + 1
                                      : lastNs;
        if (ns == predicted)
            bits |= kNsPredicted;
        else
            cols.ns.Signed(ns - predicted);
        lastNs = ns;
    }
    if ((bits & kKindMask) < kPress) {
        // A coordinate that a float cannot hold exactly is changed here, which the final
        // comparison notices and refuses.
        const auto x = static_cast<float>(step["x"].get<double>());
        const auto y = static_cast<float>(step["y"].get<double>());
        int64_t units = 0;
        if (OnPositionGrid(x, units)) {
            bits |= kXOnGrid;
            cols.x.Signed(units - lastX);
            // Moves only with on-grid positions; an off-grid one leaves the base as it was, here
            // and in the unpacker.
            lastX = units;
        } else {
            cols.floats.Float(x);
        }
        if (OnPositionGrid(y, units)) {
            bits |= kYOnGrid;
            cols.y.Signed(units - lastY);
            lastY = units;
        } else {
            cols.floats.Float(y);
        }
    } else {
        const std::string& name =
            step[(bits & kKindMask) == kPress ? "press" : "call"].get_ref<const std::string&>();
        // A name's text is written once. The first new name gives 0 and its text, the second 1 and
        // its text, and a repeat of the first just 0. The unpacker knows a new name by its index
        // being equal to the number of names so far.
        auto it = names.find(name);
        if (it != names.end()) {
            cols.names.Varint(it->second);
        } else {
            cols.names.Varint(names.size());
            cols.names.Text(name);
            names.emplace(name, names.size());
        }
    }
    // Written last, as the bits are gathered along the way.
    cols.kinds.Byte(bits);
    return true;
}

// Running totals, one more than there are frames: lengths 10 and 20 give 0, 10, 30. The last entry
// is the end of the final frame.
std::vector<int64_t> FrameStarts(const std::vector<int64_t>& ns) {
    std::vector<int64_t> starts(ns.size() + 1, 0);
    for (size_t i = 0; i < ns.size(); ++i)
        starts[i + 1] = starts[i] + ns[i];
    return starts;
}

bool ReadNsList(const json& j, std::vector<int64_t>& out) {
    if (!j.is_array())
        return false;
    out.reserve(j.size());
    for (const json& v : j) {
        if (!v.is_number_integer())
            return false;
        out.push_back(v.get<int64_t>());
    }
    return true;
}

/// The CRC-32 of `bytes` (the polynomial of zip and PNG): a packed race ends with its own, as
/// raw deflate carries none and a changed byte must not unpack to another race.
uint32_t Crc32(std::string_view bytes) {
    uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        // The bracketed term is all ones when the bit about to be shifted out is 1 and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (~(crc & 1) + 1));
    }
    return ~crc;
}

RaceLinkResult Refused(std::string error) {
    RaceLinkResult r;
    r.error = std::move(error);
    return r;
}

RaceLinkResult Done(std::string text) {
    RaceLinkResult r;
    r.ok = true;
    r.text = std::move(text);
    return r;
}

constexpr const char* kNotCarried =
    "the recording: holds what a link cannot carry exactly, so no link is made";

}  // namespace

RaceLinkResult PackRaceRecording(std::string_view recording) {
    // With exceptions turned off, text that is not JSON gives a discarded value, which the next
    // test turns into a refusal.
    const json j = json::parse(recording, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("seed") ||
        !j["seed"].is_number_unsigned() || !j.contains("frames") ||
        !j["frames"].is_number_unsigned() || !j.contains("startStore") ||
        !j["startStore"].is_object() || !j.contains("steps") || !j["steps"].is_array() ||
        !j.contains("displayedFrameNs"))
        return Refused("the recording: is not a recording of a race, so no link is made");
    std::vector<int64_t> displayed;
    if (!ReadNsList(j["displayedFrameNs"], displayed))
        return Refused(kNotCarried);

    Writer w;
    uint8_t present = 0;
    // True for a missing key or one of the expected type, with the bit set when the key is there.
    // A key of another type gives false and so stops the packing, as its field could not hold the
    // value.
    const auto has = [&](const char* key, uint8_t bit, bool (json::*is)() const noexcept) {
        if (!j.contains(key))
            return true;
        present |= bit;
        return (j[key].*is)();
    };
    if (!has("recordedBy", kHasRecordedBy, &json::is_string) ||
        !has("rulesVersion", kHasRulesVersion, &json::is_number_integer) ||
        !has("recordingFormat", kHasRecordingFormat, &json::is_number_integer) ||
        !has("contentVersion", kHasContentVersion, &json::is_string) ||
        !has("randomState", kHasRandomState, &json::is_string) ||
        !has("displayedFrames", kHasDisplayedFrames, &json::is_number_unsigned))
        return Refused(kNotCarried);
    // The present byte comes first because nothing else tells the reader which optional fields
    // follow; their order here is the order in which they are read back.
    w.Byte(present);
    if (present & kHasRecordedBy)
        w.Text(j["recordedBy"].get<std::string>());
    if (present & kHasRulesVersion)
        w.Signed(j["rulesVersion"].get<int64_t>());
    if (present & kHasRecordingFormat)
        w.Signed(j["recordingFormat"].get<int64_t>());
    if (present & kHasContentVersion)
        w.Text(j["contentVersion"].get<std::string>());
    w.Varint(j["seed"].get<uint64_t>());
    if (present & kHasRandomState)
        w.Text(j["randomState"].get<std::string>());
    w.Varint(j["frames"].get<uint64_t>());
    if (present & kHasDisplayedFrames)
        w.Varint(j["displayedFrames"].get<uint64_t>());
    w.Varint(j["startStore"].size());
    for (auto it = j["startStore"].begin(); it != j["startStore"].end(); ++it) {
        if (!it->is_number_integer())
            return Refused(kNotCarried);
        w.Text(it.key());
        w.Signed(it->get<int64_t>());
    }
    // Whatever else the recording holds (a best run's race time) goes as it is.
    json others = json::object();
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find_if(kKnownKeys.begin(), kKnownKeys.end(),
                         [&](const char* k) { return it.key() == k; }) == kKnownKeys.end())
            others[it.key()] = *it;
    w.Text(others.empty() ? std::string() : others.dump());

    // A steady display costs just the count and the rate. Otherwise each length is written as its
    // difference from kUsualFrameNs, so a frame of 16666667 ns is a single zero byte.
    const int64_t hz = DisplayRate(displayed);
    w.Varint(displayed.size());
    w.Varint(static_cast<uint64_t>(hz));
    if (hz == 0)
        for (const int64_t ns : displayed)
            w.Signed(ns - kUsualFrameNs);

    const std::vector<int64_t> starts = FrameStarts(displayed);
    StepColumns cols;
    int64_t lastFrame = 0, lastNs = 0, lastX = 0, lastY = 0;
    std::map<std::string, uint64_t> names;
    // The steps go through PackStep in their own order, since each one is written relative to
    // those before it.
    for (const json& step : j["steps"])
        if (!PackStep(step, starts, cols, lastFrame, lastNs, lastX, lastY, names))
            return Refused(kNotCarried);
    w.Varint(j["steps"].size());
    // This order is the one in which the unpacker names its eight columns.
    for (const Writer* col : {&cols.kinds, &cols.frames, &cols.times, &cols.ns, &cols.x, &cols.y,
                              &cols.floats, &cols.names})
        w.Text(col->bytes());

    // Covers every byte before it and has a fixed width, so the reader can find it by counting
    // back from the end.
    w.Fixed(Crc32(w.bytes()), 4);

    // The form is known good only when it gives the same recording back.
    const RaceLinkResult back = UnpackRaceRecording(w.bytes(), "the recording");
    // Objects compare by keys and values, not by the order of the keys, so the text that comes
    // back may list them differently. Whatever the packing passed over or rounded shows up here.
    if (!back.ok || json::parse(back.text, nullptr, false) != j)
        return Refused(kNotCarried);
    return Done(w.bytes());
}

// The mirror of PackRaceRecording: checksum first, then the header fields, the frame lengths and
// the step columns, in the order written. `name` serves the error texts alone.
RaceLinkResult UnpackRaceRecording(std::string_view packed, const std::string& name) {
    // Four bytes of checksum and at least one of content. The size is tested first because the
    // subtraction would wrap around on shorter input.
    if (packed.size() < 5 || Reader(packed.substr(packed.size() - 4)).Fixed(4) !=
                                 Crc32(packed.substr(0, packed.size() - 4)))
        return Refused(DamagedRaceLink(name, "it is not the race that was sent"));
    packed.remove_suffix(4);
    Reader r(packed);
    ordered_json j;
    const uint8_t present = r.Byte();
    // An unknown bit would mean a field that this reader cannot skip, and everything after it
    // would be read from the wrong place.
    if (present & ~(kHasRecordedBy | kHasRulesVersion | kHasRecordingFormat | kHasContentVersion |
                    kHasRandomState | kHasDisplayedFrames))
        return Refused(DamagedRaceLink(name, "it cannot be read"));
    if (present & kHasRecordedBy)
        j["recordedBy"] = std::string(r.Text());
    if (present & kHasRulesVersion)
        j["rulesVersion"] = r.Signed();
    if (present & kHasRecordingFormat)
        j["recordingFormat"] = r.Signed();
    if (present & kHasContentVersion)
        j["contentVersion"] = std::string(r.Text());
    j["seed"] = r.Varint();
    if (present & kHasRandomState)
        j["randomState"] = std::string(r.Text());
    j["frames"] = r.Varint();
    if (present & kHasDisplayedFrames)
        j["displayedFrames"] = r.Varint();
    ordered_json& store = j["startStore"] = ordered_json::object();
    const uint64_t storeKeys = r.Varint();
    // Testing ok() ends the loop soon after the data does, however large the count claims to be.
    for (uint64_t i = 0; i < storeKeys && r.ok(); ++i) {
        const std::string key(r.Text());
        store[key] = r.Signed();
    }
    const std::string_view othersText = r.Text();

    const uint64_t displayedCount = r.Varint();
    const uint64_t hz = r.Varint();
    // Checked before the vector is sized. With a rate, no data backs the count, so the fixed limit
    // applies; without one, each length takes at least a byte, so there cannot be more of them
    // than packed bytes.
    if (!r.ok() || displayedCount > kMostFrames || hz > 100000 ||
        (hz == 0 && displayedCount > packed.size()))
        return Refused(DamagedRaceLink(name, "its frames cannot be read"));
    std::vector<int64_t> displayed(displayedCount);
    for (size_t i = 0; i < displayed.size(); ++i)
        displayed[i] = hz ? DisplayedFrameNs(static_cast<int64_t>(i), static_cast<int64_t>(hz))
                          : r.Signed() + kUsualFrameNs;
    const std::vector<int64_t> starts = FrameStarts(displayed);

    const uint64_t stepCount = r.Varint();
    // A braced list is evaluated from left to right, which the columns rely on: each Text call
    // takes up where the one before it stopped.
    std::array<Reader, 8> cols = {Reader(r.Text()), Reader(r.Text()), Reader(r.Text()),
                                  Reader(r.Text()), Reader(r.Text()), Reader(r.Text()),
                                  Reader(r.Text()), Reader(r.Text())};
    Reader &kinds = cols[0], &frames = cols[1], &times = cols[2], &nsCol = cols[3], &xs = cols[4],
           &ys = cols[5], &floats = cols[6], &namesCol = cols[7];
    // Also covers the frame lengths read above. Bytes left after the last column count as damage.
    if (!r.ok() || !r.done() || stepCount > kMostSteps)
        return Refused(DamagedRaceLink(name, "it does not hold a whole race"));
    // ordered_json keeps its members in a vector, so adding a key to j may move the others. This
    // reference is therefore used up before "displayedFrameNs" is added, as `store` was before
    // this line.
    ordered_json& steps = j["steps"] = ordered_json::array();
    int64_t lastFrame = 0, lastNs = 0, lastX = 0, lastY = 0;
    std::vector<std::string> names;
    for (uint64_t i = 0; i < stepCount; ++i) {
        const uint8_t bits = kinds.Byte();
        const uint8_t kind = bits & kKindMask;
        if (!kinds.ok() || kind > kCall)
            return Refused(DamagedRaceLink(name, "a step cannot be read"));
        ordered_json s;
        int64_t frame = -1;
        if (bits & kTimeOnGrid) {
            frame = lastFrame + frames.Signed();
            lastFrame = frame;
            s["t"] = static_cast<double>(frame) * GAME_FRAME_SECONDS;
        } else {
            s["t"] = times.Double();
        }
        if (bits & kHasNs) {
            // The same guess as in PackStep; a frame of -1, for a time off the grid, falls back on
            // the previous "ns".
            const int64_t predicted = frame >= 0 && frame < static_cast<int64_t>(starts.size())
                                          ? starts[static_cast<size_t>(frame)] + 1
                                          : lastNs;
            const int64_t ns = bits & kNsPredicted ? predicted : predicted + nsCol.Signed();
            s["ns"] = ns;
            lastNs = ns;
        }
        if (kind < kPress) {
            s["pointer"] = kPointerKinds[kind];
            // x has to be read before y, since off the grid both come from the one floats column.
            // On it, the move is added to the last position: 801 units give 801 / 8 = 100.125.
            const auto position = [&](uint8_t onGrid, Reader& col, int64_t& last) {
                if (!(bits & onGrid))
                    return static_cast<double>(floats.Float());
                last += col.Signed();
                return static_cast<double>(
                    static_cast<float>(static_cast<double>(last) / kPositionGrid));
            };
            s["x"] = position(kXOnGrid, xs, lastX);
            s["y"] = position(kYOnGrid, ys, lastY);
        } else {
            const uint64_t index = namesCol.Varint();
            // An index equal to the count brings a new name with it; a larger one is refused
            // below.
            if (index == names.size() && namesCol.ok())
                names.emplace_back(namesCol.Text());
            if (index >= names.size())
                return Refused(DamagedRaceLink(name, "a step names no operation"));
            s[kind == kPress ? "press" : "call"] = names[index];
        }
        steps.push_back(std::move(s));
    }
    // Reads past the end of a column during the loop surface here, as ok_ stays false. Bytes left
    // over mean that the step bits and the columns disagree.
    for (const Reader& col : cols)
        if (!col.ok() || !col.done())
            return Refused(DamagedRaceLink(name, "its steps cannot be read"));
    j["displayedFrameNs"] = displayed;
    if (!othersText.empty()) {
        const ordered_json others = ordered_json::parse(othersText, nullptr, false);
        if (others.is_discarded() || !others.is_object())
            return Refused(DamagedRaceLink(name, "it cannot be read"));
        for (auto it = others.begin(); it != others.end(); ++it)
            j[it.key()] = *it;
    }
    // The replace handler puts a substitute character where text is not valid UTF-8; the default
    // handler would throw.
    return Done(j.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + '\n');
}

std::string DamagedRaceLink(const std::string& name, const std::string& why) {
    return name + ": is damaged (" + why + "): it is not replayed";
}

namespace {
constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

// Three bytes become four letters, and a shorter tail is filled with zero bits and gets no "=".
// The single byte 0x4D gives 010011 and 010000, so "TQ". Older bits drift off the top of acc
// unharmed, as just the low `bits` of it still count.
std::string ToBase64Url(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : bytes) {
        acc = (acc << 8) | static_cast<uint8_t>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kBase64Url[(acc >> bits) & 0x3f]);
        }
    }
    if (bits > 0)
        out.push_back(kBase64Url[(acc << (6 - bits)) & 0x3f]);
    return out;
}

// Accepts text with or without "=" at the end. The final test gives each byte string one spelling:
// "TQ" is 0x4D, while "TR" leaves 0001 over and is refused, as is a lone last letter, which leaves
// six bits. On false, `bytes` may hold a part.
bool FromBase64Url(std::string_view text, std::string& bytes) {
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    bytes.clear();
    bytes.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const size_t v = kBase64Url.find(c);
        if (v == std::string_view::npos)
            return false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    // What is left over must be the zero bits that pad the last byte out.
    return bits < 6 && (acc & ((1u << bits) - 1)) == 0;
}

bool SplitRaceLink(std::string_view link, const std::string& name, std::string& deflated,
                   std::string& error) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!link.empty() && isSpace(link.front()))
        link.remove_prefix(1);
    while (!link.empty() && isSpace(link.back()))
        link.remove_suffix(1);
    // A whole address and a bare fragment both work: everything up to the first "#" is dropped,
    // and without one the text is taken as the fragment.
    if (const size_t hash = link.find('#'); hash != std::string_view::npos)
        link.remove_prefix(hash + 1);
    if (link.substr(0, kRaceLinkKey.size()) != kRaceLinkKey) {
        error = name + ": is not a link to a race (its fragment does not start with \"race=\")";
        return false;
    }
    link.remove_prefix(kRaceLinkKey.size());
    std::string bytes;
    // Two bytes are the least possible: the format and something deflated.
    if (!FromBase64Url(link, bytes) || bytes.size() < 2) {
        error = DamagedRaceLink(name, "it is cut short or holds letters a link to a race has not");
        return false;
    }
    const auto format = static_cast<uint8_t>(bytes[0]);
    // Tested before anything is decompressed, so that a link in a later format is reported as
    // newer and not as damaged.
    if (format > kRaceLinkFormat) {
        error = name + ": was made by a newer version of the game (link format " +
                std::to_string(format) + "; this one reads format " +
                std::to_string(kRaceLinkFormat) + "): it is not replayed";
        return false;
    }
    if (format < 1) {
        error = DamagedRaceLink(name, "it names no link format");
        return false;
    }
    deflated = bytes.substr(1);
    return true;
}

#ifndef __EMSCRIPTEN__

namespace {

// The most a packed race may unpack to; far beyond an hour of racing, so that a link made
// to unpack without end is refused.
constexpr size_t kMostPackedBytes = 16u << 20;

/// Deflates `in` raw (no zlib header), as the browser's "deflate-raw" does.
bool Deflate(std::string_view in, std::string& out) {
    z_stream z{};
    // The negative window size selects raw deflate with a 32 KB window; Inflate has to use the
    // same.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete the
    // stream; the string is cut to its real length afterwards.
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

/// Inflates raw deflate, refusing more than kMostPackedBytes.
bool Inflate(std::string_view in, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    std::array<char, 16384> chunk{};
    int rc = Z_OK;
    out.clear();
    // Unpacking goes chunk by chunk so that the size is tested every 16384 bytes at most, and
    // `out` passes the limit by less than one chunk before it stops.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - z.avail_out);
        // Replacing rc also refuses a stream that reaches its end in the very chunk that passes
        // the limit.
        if (out.size() > kMostPackedBytes || (rc == Z_BUF_ERROR && z.avail_in == 0))
            rc = Z_DATA_ERROR;
    }
    // The whole link is the race: nothing may follow its end.
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

}  // namespace

RaceLinkResult EncodeRaceLink(std::string_view recording) {
    RaceLinkResult packed = PackRaceRecording(recording);
    if (!packed.ok)
        return packed;
    std::string deflated;
    if (!Deflate(packed.text, deflated))
        return Refused("the recording: could not be compressed, so no link is made");
    // The format byte stays outside the deflated data, where SplitRaceLink can read it first.
    std::string bytes(1, static_cast<char>(kRaceLinkFormat));
    bytes += deflated;
    return Done(std::string(kRaceLinkKey) + ToBase64Url(bytes));
}

// Three stages, each with its own refusal: the link's text, the decompression, then the packed
// fields with their checksum.
RaceLinkResult DecodeRaceLink(std::string_view link, const std::string& name) {
    std::string deflated, error, packed;
    if (!SplitRaceLink(link, name, deflated, error))
        return Refused(error);
    if (!Inflate(deflated, packed))
        return Refused(DamagedRaceLink(name, "its race does not decompress"));
    return UnpackRaceRecording(packed, name);
}

// Once decoded, the race is ordinary recording text and goes through ReadRecording, which gets
// `contentVersion` and `name` as given.
RecordingResult ReadRaceLink(std::string_view link, const std::string& name,
                             const std::string& contentVersion) {
    const RaceLinkResult decoded = DecodeRaceLink(link, name);
    if (!decoded.ok) {
        RecordingResult r;
        r.error = decoded.error;
        return r;
    }
    return ReadRecording(decoded.text, name, contentVersion);
}

#endif

}  // namespace pl::app
