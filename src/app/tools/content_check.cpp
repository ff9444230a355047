// `CheckContent`: the game loaded once, the scene around the levels checked, then each level
// in a fresh scene that the game's own start-up created it in, and the levels in order.
#include <algorithm>
#include <memory>
#include <variant>

#include "app/tools/level_inspect.hpp"
#include "driving/AIController.hpp"
#include "engine/engine.hpp"
#include "race/GameComponents.hpp"
#include "race/LevelCreator.hpp"

namespace pl::app {

namespace {

using namespace inspect;

constexpr float kFrame = 1.0f / 60.0f;

/// A fresh scene of the loaded game with level `number` saved as the next to race, after its
/// first frame: the start-ups have run and the level has been created.
std::unique_ptr<engine::SceneImpl> StartLevel(const engine::Content& content,
                                              const ComponentRegistry& registry, int number) {
    engine::EngineServices services;
    auto store = std::make_unique<engine::MemoryStore>();
    store->SetInt("LevelCount", number);
    services.store = std::move(store);
    auto scene = std::make_unique<engine::SceneImpl>(content, registry, std::move(services));
    scene->LoadInitial();
    scene->Frame(kFrame);
    return scene;
}

/// Harder in steps: longer or as long, as many obstacles or more, a reward that grows.
void CheckGrowth(ContentCheck& out) {
    Problems problems(out.problems);
    for (size_t i = 1; i < out.levels.size(); ++i) {
        const LevelLayout& a = out.levels[i - 1];
        const LevelLayout& b = out.levels[i];
        if (b.number != a.number + 1)
            continue;
        const std::string where = "level " + std::to_string(b.number) + " (" + b.name + ")";
        if (b.reward <= a.reward)
            problems.Add(where, "pays " + std::to_string(b.reward) +
                                    " diamonds, no more than level " + std::to_string(a.number) +
                                    " (" + std::to_string(a.reward) +
                                    "): the reward must grow with the level");
        if (b.finishX < a.finishX)
            problems.Add(where, "is shorter than level " + std::to_string(a.number) +
                                    " (finish at x " + Num(b.finishX) + " against " +
                                    Num(a.finishX) + ")");
        auto inPlayerLane = [](const LevelLayout& l) {
            return std::count_if(l.obstacles.begin(), l.obstacles.end(), [](const LevelBox& o) {
                return o.InLane(pitchline::rules::kPlayerLane);
            });
        };
        if (inPlayerLane(b) < inPlayerLane(a))
            problems.Add(where, "has fewer obstacles in the player's lane than level " +
                                    std::to_string(a.number) + " (" +
                                    std::to_string(inPlayerLane(b)) + " against " +
                                    std::to_string(inPlayerLane(a)) + ")");
    }
}

/// The game's content at `gameFile`, loaded with every component the game registers.
std::unique_ptr<engine::Content> LoadGame(const std::string& gameFile, ComponentRegistry& registry,
                                          engine::ContentError& error) {
    engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    return engine::Content::Load(gameFile, registry, &error);
}

}  // namespace

ContentCheck CheckContent(const std::string& gameFile, int onlyLevel) {
    ContentCheck out;
    Problems problems(out.problems);
    ComponentRegistry registry;
    engine::ContentError error;
    // The content is loaded once; each level gets a scene of its own.
    auto content = LoadGame(gameFile, registry, error);
    if (!content) {
        problems.Add(error.file, error.where + ": " + error.what);
        return out;
    }
    auto first = StartLevel(*content, registry, 1);
    auto* creator = first->Find<pitchline::LevelCreator>();
    const size_t count = creator ? creator->levels.size() : 0;
    out.opponentCars = creator ? std::max<int>(1, static_cast<int>(creator->carPrefabs.size())) : 1;
    if (auto* driver = first->Find<pitchline::AIController>())
        out.defaultDifficulty = std::clamp(static_cast<int>(driver->ai_level), 0, 2);
    CheckScene(*first, out);
    first.reset();
    for (size_t i = 0; i < count; ++i) {
        const int number = static_cast<int>(i) + 1;
        if (onlyLevel > 0 && number != onlyLevel)
            continue;
        auto scene = StartLevel(*content, registry, number);
        auto* lc = scene->Find<pitchline::LevelCreator>();
        if (!lc || !lc->levels[i])
            continue;
        CheckLevel(*scene, number, *lc->levels[i], out);
    }
    CheckGrowth(out);
    return out;
}

int CountLevels(const std::string& gameFile, std::string* error) {
    ComponentRegistry registry;
    engine::ContentError failed;
    auto content = LoadGame(gameFile, registry, failed);
    if (!content) {
        *error = "content error: " + failed.Message();
        return -1;
    }
    for (const ObjectDef& o : content->scene().objects)
        for (const engine::ComponentDef& c : o.components)
            if (c.type && c.type->name == "LevelCreator")
                for (const engine::FieldValue& f : c.fields)
                    if (f.info->name == "levels")
                        if (auto* list = std::get_if<std::vector<engine::FieldValue>>(&f.value))
                            return static_cast<int>(list->size());
    return 0;
}

}  // namespace pl::app
