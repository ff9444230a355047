// Bytes of a packed file (the loaded content, the sound recipes): little-endian numbers, counts
// as variable-length integers, strings after their length. The reader checks every length
// against what is left, so a cut or damaged file ends as a failure, never as a read outside it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pl::engine {

static_assert(std::endian::native == std::endian::little, "packed files are little-endian");

/// A packed decimal float's places after the point, at most.
inline constexpr int kRealPlaces = 8;
inline constexpr double kPowersOfTen[kRealPlaces] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};
/// The float of `digits` with `places` of them after the point, as the writer and the reader
/// both compute it (IEEE division, the same on every machine).
template <class T>
T DecimalReal(int64_t digits, int places) {
    return static_cast<T>(static_cast<double>(digits) / kPowersOfTen[places]);
}

/// Appends values to a packed file.
class PackedWriter {
  public:
    explicit PackedWriter(std::string& out) : out_(out) {}

    void Count(uint64_t n) {
        while (n >= 0x80) {
            out_.push_back(static_cast<char>((n & 0x7f) | 0x80));
            n >>= 7;
        }
        out_.push_back(static_cast<char>(n));
    }
    /// A signed number as a count (zigzag: small negatives stay short).
    void Signed(int64_t n) { Count(Zigzag(n)); }
    void Byte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
    template <class T>
    void Raw(T v) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    void Text(std::string_view s) {
        Count(s.size());
        out_.append(s);
    }
    /// A float: most of the content's are short decimals (0.25, 22, 1.655, 753.77325), kept as
    /// their digits and the place of their point, which compress far better than their bits;
    /// the rest as their bits.
    void Real(float v) { Decimal(v); }
    /// A double, the same way (the sound recipes').
    void Real64(double v) { Decimal(v); }
    static uint64_t Zigzag(int64_t n) {
        return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
    }

  private:
    template <class T>
    void Decimal(T v) {
        if (std::isfinite(v) && !(v == 0 && std::signbit(v))) {
            for (int places = 0; places < kRealPlaces; ++places) {
                const double scaled = std::nearbyint(static_cast<double>(v) * kPowersOfTen[places]);
                if (std::fabs(scaled) >= 1e15)
                    break;
                const auto k = static_cast<int64_t>(scaled);
                if (DecimalReal<T>(k, places) == v) {
                    Count((Zigzag(k) * kRealPlaces + static_cast<uint64_t>(places)) << 1);
                    return;
                }
            }
        }
        Count(1);
        Raw(v);
    }

    std::string& out_;
};

/// Reads values back; after the first failure every read gives zero and ok() is false.
class PackedReader {
  public:
    explicit PackedReader(std::string_view in) : in_(in) {}

    bool ok() const { return ok_; }
    bool AtEnd() const { return at_ == in_.size(); }
    bool Fail() {
        ok_ = false;
        at_ = in_.size();
        return false;
    }

    uint64_t Count() {
        uint64_t n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= in_.size()) {
                Fail();
                return 0;
            }
            const auto b = static_cast<uint8_t>(in_[at_++]);
            n |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (b < 0x80)
                return n;
        }
        Fail();
        return 0;
    }
    /// A count of things each at least `least` bytes long: one larger than the rest of the
    /// file fails here, before anything is made for it.
    size_t Items(size_t least = 1) {
        const uint64_t n = Count();
        if (n > (in_.size() - at_) / (least == 0 ? 1 : least)) {
            Fail();
            return 0;
        }
        return static_cast<size_t>(n);
    }
    uint8_t Byte() {
        if (at_ >= in_.size()) {
            Fail();
            return 0;
        }
        return static_cast<uint8_t>(in_[at_++]);
    }
    template <class T>
    T Raw() {
        T v{};
        if (in_.size() - at_ < sizeof(T)) {
            Fail();
            return v;
        }
        std::memcpy(&v, in_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return v;
    }
    std::string Text() {
        const size_t n = Items();
        std::string s(in_.substr(at_, n));
        at_ += n;
        return s;
    }
    float Real() { return Decimal<float>(); }
    double Real64() { return Decimal<double>(); }
    template <class T>
    T Decimal() {
        const uint64_t u = Count();
        if ((u & 1) != 0)
            return Raw<T>();
        const uint64_t decimal = u >> 1;
        return DecimalReal<T>(Unzigzag(decimal / kRealPlaces),
                              static_cast<int>(decimal % kRealPlaces));
    }
    int64_t Signed() { return Unzigzag(Count()); }
    static int64_t Unzigzag(uint64_t z) {
        return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
    }
    std::string_view Rest() const { return in_.substr(at_); }
    void Skip(size_t n) { at_ += n <= in_.size() - at_ ? n : in_.size() - at_; }

  private:
    std::string_view in_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace pl::engine
