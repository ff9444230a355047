// The game's one seeded random generator (PCG32), identical on every platform.
#pragma once

#include <cstdint>

namespace pl {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed) {
        state_ = 0;
        Next();
        state_ += seed;
        Next();
    }

    /// The generator's whole state: a generator restored to it draws what this one would.
    uint64_t state() const { return state_; }
    void Restore(uint64_t state) { state_ = state; }

    uint32_t Next() {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + kIncrement;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    /// A float uniform in [a, b]: both ends can come out.
    float Range(float a, float b) {
        float u = static_cast<float>(Next() >> 8) * (1.0f / 16777215.0f);
        return a + (b - a) * u;
    }

    /// An integer uniform in [0, n): n itself never comes out. n <= 0 gives 0.
    int Range(int n) {
        if (n <= 1)
            return 0;
        uint32_t bound = static_cast<uint32_t>(n);
        uint32_t threshold = (0u - bound) % bound;
        for (;;) {
            uint32_t r = Next();
            if (r >= threshold)
                return static_cast<int>(r % bound);
        }
    }

  private:
    static constexpr uint64_t kIncrement = 1442695040888963407ULL;
    uint64_t state_ = 0;
};

}  // namespace pl
