// What a frame that writes settings costs: SetInt on 1 or 6 keys, then EndFrame, on a real
// file in a fresh folder under the working directory (so on the disk being measured; set
// PITCHLINE_BENCH_DIR to measure elsewhere). A frame must never stall by more than 1 ms, so
// besides the mean each run reports its median, 99.9th percentile, slowest frame and the
// number of frames over 1 ms.
//
// Two kinds of run: frames that write back to back, which never leave the background copy of
// the log time to catch up (the worst case, where the log reaches its size limit and a frame
// copies it itself), and frames with 0.5 ms between them, still far more writing than a game
// does at 60 frames a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/store_backend.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The keys of a typical save: options, progress and a best time per track.
constexpr int kStoredKeys = 60;
constexpr auto kPace = std::chrono::microseconds(500);

// A store in a fresh folder, removed with it.
class BenchStore {
  public:
    BenchStore() {
        const char* base = getenv("PITCHLINE_BENCH_DIR");
        std::string pattern =
            (fs::path(base != nullptr ? base : ".") / "store-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            notice_ = "cannot make a folder under " + pattern;
            return;
        }
        dir_ = pattern;
        store_ = pl::engine::OpenSqliteStore(dir_ + "/settings.db", &notice_);
    }
    ~BenchStore() {
        store_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The store, or nullptr after marking the benchmark as failed.
    pl::engine::StoreBackend* Get(benchmark::State& state) {
        if (store_ == nullptr) {
            state.SkipWithError(("cannot open a store: " + notice_).c_str());
        }
        return store_.get();
    }

  private:
    std::string dir_;
    std::string notice_;
    std::unique_ptr<pl::engine::StoreBackend> store_;
};

void FrameWrites(benchmark::State& state, bool paced) {
    const int keys_per_frame = static_cast<int>(state.range(0));
    BenchStore bench;
    pl::engine::StoreBackend* store = bench.Get(state);
    if (store == nullptr) {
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
        const auto start = Clock::now();
        for (int k = 0; k < keys_per_frame; ++k) {
            store->SetInt(keys[next], ++value);
            next = (next + 1) % keys.size();
        }
        store->EndFrame();
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        frame_us.push_back(took.count() * 1e6);
        if (paced) {
            std::this_thread::sleep_for(kPace);
        }
    }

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

void BM_FrameWritesBackToBack(benchmark::State& state) {
    FrameWrites(state, false);
}
BENCHMARK(BM_FrameWritesBackToBack)
    ->Arg(1)
    ->Arg(6)
    ->Iterations(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_FrameWritesPaced(benchmark::State& state) {
    FrameWrites(state, true);
}
BENCHMARK(BM_FrameWritesPaced)
    ->Arg(1)
    ->Arg(6)
    ->Iterations(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A frame that writes nothing must cost next to nothing.
void BM_FrameWithoutWrites(benchmark::State& state) {
    BenchStore bench;
    pl::engine::StoreBackend* store = bench.Get(state);
    if (store == nullptr) {
        return;
    }
    store->SetInt("laps", 3);
    store->EndFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->GetInt("laps"));
        store->EndFrame();
    }
}
BENCHMARK(BM_FrameWithoutWrites);

}  // namespace

BENCHMARK_MAIN();
