// Loading a level of 10,000 objects, each with a reference to another, nested to just under
// the loader's depth limit: half the references by name, half by a path of names from the top.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/content.hpp"

namespace {

// A component that points at another object: the reference the loader resolves.
class Link : public pl::Component {
  public:
    pl::GameObject* target = nullptr;
    static void Describe(pl::Fields<Link>& f) { f.Field("target", &Link::target); }
};

constexpr int kObjects = 10000;
constexpr int kDepth = pl::engine::kMaxObjectDepth - 1;

// Chains of kDepth objects under one top; every object links to a random other one.
std::string DeepLevel() {
    const int chains = (kObjects + kDepth - 1) / kDepth;
    std::vector<std::string> names;
    std::vector<std::string> paths;
    for (int c = 0; c < chains; ++c) {
        std::string path;
        for (int d = 0; d < kDepth && static_cast<int>(names.size()) < kObjects; ++d) {
            names.push_back("o" + std::to_string(names.size()));
            path += (d == 0 ? "" : "/") + names.back();
            paths.push_back(path);
        }
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, names.size() - 1);
    std::string text = "{\"scene\": \"Deep\", \"objects\": [";
    size_t i = 0;
    for (int c = 0; c < chains; ++c) {
        int open = 0;
        for (int d = 0; d < kDepth && i < names.size(); ++d, ++i, ++open) {
            const size_t to = pick(random);
            const std::string& target = i % 2 == 0 ? names[to] : paths[to];
            text += std::string(d == 0 && c > 0 ? "," : "") + "{\"name\": \"" + names[i] +
                    "\", \"components\": [{\"type\": \"Link\", \"target\": \"" + target + "\"}]";
            if (d + 1 < kDepth && i + 1 < names.size())
                text += ", \"children\": [";
        }
        for (int k = 0; k < open; ++k)
            text += k == 0 ? "}" : "]}";
    }
    return text + "]}";
}

void BM_LoadDeepLevel(benchmark::State& state) {
    char folder[] = "/tmp/pitchline-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/game.json";
    std::ofstream(path) << DeepLevel();
    pl::ComponentRegistry registry;
    registry.Register<Link>("Link");
    for (auto _ : state) {
        pl::engine::ContentError error;
        auto content = pl::engine::Content::Load(path, registry, &error);
        if (!content) {
            state.SkipWithError(error.Message().c_str());
            break;
        }
        benchmark::DoNotOptimize(content.get());
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_LoadDeepLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
