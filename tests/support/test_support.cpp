/*
 * Gives tests three ways into the game: an engine made from JSON they supply, an engine made from
 * an edited copy of the game's own content, and a whole headless run whose trace comes back as
 * parsed JSON. Everything passes through files in a temporary folder, because the engine, the
 * script option and the trace option all take paths. Failures are reported through gtest without
 * stopping the test, so the helpers still return, with a null engine or an empty trace.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/headless/headless.hpp"
#include "app/install/content_dir.hpp"
#include "race/GameComponents.hpp"

namespace pl::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string base = (fs::temp_directory_path() / "pitchline-test-XXXXXX").string();
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated buffer; the
    // result points into that buffer and is copied before it goes away.
    char* made = mkdtemp(buf.data());
    path_ = made ? made : base;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    // `name` must be relative: joining an absolute path would replace the folder instead of
    // extending it.
    fs::path p = fs::path(path_) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

const ComponentRegistry& Registry() {
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        engine::RegisterEngineComponents(r);
        pitchline::RegisterGameComponents(r);
        return r;
    }();
    return registry;
}

std::unique_ptr<TestGame> TestGame::Load(const nlohmann::json& game,
                                         const std::map<std::string, nlohmann::json>& files,
                                         engine::EngineServices services,
                                         const ComponentRegistry* registry) {
    auto g = std::make_unique<TestGame>();
    for (auto& [name, j] : files)
        g->dir.Write(name, j.dump(1));
    // Written last, so an entry of `files` that is also called game.json gives way to `game`.
    std::string path = g->dir.Write("game.json", game.dump(1));
    g->engine = engine::Engine::Create(path, registry ? *registry : Registry(), std::move(services),
                                       &g->error);
    // The test goes on after this failure and gets a game whose engine is null, so it must check
    // `engine` before calling Run or scene.
    if (!g->engine)
        ADD_FAILURE() << "content did not load: " << g->error.Message();
    return g;
}

void TestGame::Run(int n, float dt) {
    for (int i = 0; i < n; ++i)
        engine->Frame(dt);
}

std::unique_ptr<TestGame> LoadGame(const std::function<void(nlohmann::json&)>& edit,
                                   engine::EngineServices services) {
    auto g = std::make_unique<TestGame>();
    fs::path from = fs::path(GameContent()).parent_path();
    fs::copy(from, g->dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string path = g->dir.path() + "/game.json";
    std::ifstream in(path);
    nlohmann::json game = nlohmann::json::parse(in);
    // Closed before the same path is truncated and rewritten below; the edit touches only the
    // copy.
    in.close();
    if (edit)
        edit(game);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << game.dump(1);
    g->engine = engine::Engine::Create(path, Registry(), std::move(services), &g->error);
    if (!g->engine)
        ADD_FAILURE() << "content did not load: " << g->error.Message();
    return g;
}

namespace {
// Searches depth first, an object before its children, so the first match in file order wins. The
// pointer leads into `list` itself, which lets callers edit the scene through it.
nlohmann::json* FindObject(nlohmann::json& list, const std::string& name) {
    for (auto& o : list) {
        if (o.value("name", "") == name)
            return &o;
        if (o.contains("children"))
            if (auto* found = FindObject(o["children"], name))
                return found;
    }
    return nullptr;
}
}  // namespace

nlohmann::json& ComponentIn(nlohmann::json& game, const std::string& object,
                            const std::string& type) {
    static nlohmann::json none;
    // A scene without "objects" gains a null entry here; looping over null does nothing, so the
    // lookup ends as "no object".
    nlohmann::json* o = FindObject(game["objects"], object);
    if (!o) {
        ADD_FAILURE() << "no object " << object;
        return none;
    }
    for (auto& c : (*o)["components"])
        if (c.value("type", "") == type)
            return c;
    ADD_FAILURE() << "no " << type << " on " << object;
    return none;
}

std::vector<nlohmann::json> Headless(const std::vector<std::string>& args, int* exitCode,
                                     std::string* errors) {
    // Holds the trace, so the lines must be read before this folder is removed on return.
    TempDir dir;
    std::string tracePath = dir.path() + "/trace.jsonl";
    std::vector<std::string> all = args;
    all.push_back("--trace");
    all.push_back(tracePath);
    app::HeadlessOptions opt;
    std::string error;
    std::vector<nlohmann::json> lines;
    if (!app::ParseHeadlessOptions(all, opt, &error)) {
        ADD_FAILURE() << "bad headless options: " << error;
        if (exitCode)
            *exitCode = 2;
        return lines;
    }
    std::ostringstream err;
    int rc = app::RunHeadless(opt, nullptr, err);
    if (exitCode)
        *exitCode = rc;
    if (errors)
        *errors = err.str();
    std::ifstream in(tracePath);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::vector<nlohmann::json> PlayScript(const TempDir& dir, const std::string& script,
                                       std::vector<std::string> args) {
    if (!script.empty()) {
        args.push_back("--script");
        args.push_back(dir.Write("script.json", script));
    }
    int rc = -1;
    std::string errors;
    auto trace = Headless(args, &rc, &errors);
    // Rejected options give 2 here, so such a run reports two failures: the parse error and this
    // one, with `errors` empty.
    EXPECT_EQ(rc, 0) << errors;
    return trace;
}

std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& trace,
                                   const std::string& ev) {
    std::vector<nlohmann::json> out;
    for (auto& l : trace)
        if (l.value("ev", "") == ev)
            out.push_back(l);
    return out;
}

std::string GameContent() {
    return app::ContentFile("");
}

}  // namespace pl::test
