// What a frame that writes settings costs: SetInt on 1 or 6 keys, then EndFrame, on a real
// file in a fresh folder under the working directory (so on the disk being measured; set
// PITCHLINE_BENCH_DIR to measure elsewhere). A frame must never stall by more than 1 ms, so
// besides the mean each run reports its median, 99.9th percentile and slowest frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/store_backend.hpp"

namespace {

namespace fs = std::filesystem;

// The keys of a typical save: options, progress and a best time per track.
constexpr int kStoredKeys = 60;

std::string MakeTempDir() {
    const char* base = getenv("PITCHLINE_BENCH_DIR");
    std::string pattern = (fs::path(base != nullptr ? base : ".") / "store-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void BM_FrameWrite(benchmark::State& state) {
    const int keys_per_frame = static_cast<int>(state.range(0));
    const std::string dir = MakeTempDir();
    std::string notice;
    auto store = dir.empty() ? nullptr : pl::engine::OpenSqliteStore(dir + "/settings.db", &notice);
    if (store == nullptr) {
        state.SkipWithError(("cannot open a store: " + notice).c_str());
        return;
    }
    std::vector<std::string> keys;
    for (int i = 0; i < kStoredKeys; ++i) {
        keys.push_back("track/" + std::to_string(i) + "/best_time");
        store->SetInt(keys.back(), i);
    }
    store->EndFrame();

    std::vector<double> frame_us;
    frame_us.reserve(1 << 20);
    int32_t value = 0;
    size_t next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < keys_per_frame; ++k) {
            store->SetInt(keys[next], ++value);
            next = (next + 1) % keys.size();
        }
        store->EndFrame();
        const auto end = std::chrono::steady_clock::now();
        frame_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::sort(frame_us.begin(), frame_us.end());
    const auto at = [&](double q) {
        return frame_us[std::min(frame_us.size() - 1, static_cast<size_t>(q * frame_us.size()))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p999_us"] = at(0.999);
    state.counters["max_us"] = frame_us.back();
    state.counters["over_1ms"] = static_cast<double>(
        frame_us.end() - std::upper_bound(frame_us.begin(), frame_us.end(), 1000.0));
}
BENCHMARK(BM_FrameWrite)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

// A frame that writes nothing must cost next to nothing.
void BM_FrameWithoutWrites(benchmark::State& state) {
    const std::string dir = MakeTempDir();
    std::string notice;
    auto store = dir.empty() ? nullptr : pl::engine::OpenSqliteStore(dir + "/settings.db", &notice);
    if (store == nullptr) {
        state.SkipWithError(("cannot open a store: " + notice).c_str());
        return;
    }
    store->SetInt("laps", 3);
    store->EndFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->GetInt("laps"));
        store->EndFrame();
    }
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_FrameWithoutWrites);

}  // namespace

BENCHMARK_MAIN();
