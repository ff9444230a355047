// The content packed as loaded (the page reads it so, without parsing it): read back, it races
// as the loaded content does; a file cut short, damaged, of another format, of other content or
// for other components is refused whole with what is wrong with it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/session/trace_writer.hpp"
#include "engine/engine.hpp"
#include "engine/store_backend.hpp"
#include "race/GameComponents.hpp"
#include "test_support.hpp"

namespace {

using pl::engine::Content;
using pl::engine::ContentError;

std::unique_ptr<Content> LoadedContent() {
    ContentError error;
    auto content = Content::Load(pl::test::GameContent(), pl::test::Registry(), &error);
    EXPECT_NE(content, nullptr) << error.Message();
    return content;
}

// Every frame line of a race of 40 s on level 1 (the player standing, the opponent driving),
// with the race's last line.
std::string Race(std::unique_ptr<Content> content) {
    pl::engine::EngineServices services;
    services.seed = 7;
    services.store = std::make_unique<pl::engine::MemoryStore>();
    auto engine =
        pl::engine::Engine::Create(std::move(content), pl::test::Registry(), std::move(services));
    std::string trace;
    pl::app::TraceWriter writer(&trace);
    writer.Attach(&engine->scene());
    engine->scene().SetObserver(&writer);
    engine->Frame(1.0f / 60.0f);
    EXPECT_TRUE(engine->scene().CallOperation("GameManager.StartTriggerEvent"));
    for (int i = 0; i < 40 * 60; ++i) {
        engine->Frame(1.0f / 60.0f);
        writer.WriteFrame(engine->scene());
    }
    writer.WriteFinal(engine->scene());
    return trace;
}

// The digest that closes a packed file, over the bytes before it (FNV-1a 64).
void Reseal(std::string& bytes) {
    uint64_t d = 14695981039346656037ull;
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        d = (d ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    std::memcpy(bytes.data() + bytes.size() - 8, &d, 8);
}

TEST(PackedContent, ReadsBackIntoContentThatRacesAsTheLoadedOne) {
    auto loaded = LoadedContent();
    ASSERT_NE(loaded, nullptr);
    const std::string bytes = loaded->Pack(pl::test::Registry());
    ContentError error;
    auto unpacked = Content::Unpack(bytes, pl::test::Registry(), loaded->version(), &error);
    ASSERT_NE(unpacked, nullptr) << error.Message();
    EXPECT_EQ(unpacked->version(), loaded->version());
    EXPECT_EQ(unpacked->Pack(pl::test::Registry()), bytes);
    ASSERT_EQ(unpacked->clips().size(), loaded->clips().size());
    for (size_t i = 0; i < loaded->clips().size(); ++i)
        EXPECT_EQ(unpacked->clips()[i].samples(), loaded->clips()[i].samples())
            << loaded->clips()[i].name;
    const std::string race = Race(std::move(loaded));
    EXPECT_NE(race.find("\"ev\":\"sound\""), std::string::npos) << "no race was run";
    EXPECT_EQ(Race(std::move(unpacked)), race);
}

TEST(PackedContent, RefusesAFileThatIsNotThisGamesPackedContent) {
    auto loaded = LoadedContent();
    ASSERT_NE(loaded, nullptr);
    const std::string bytes = loaded->Pack(pl::test::Registry());
    const std::string version = loaded->version();
    // A registry without one of the game's component types: another build of the game.
    pl::ComponentRegistry fewer;
    pl::engine::RegisterEngineComponents(fewer);

    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        std::string expected;  // the version the reader expects
        const pl::ComponentRegistry* registry;
        std::string what;
    };
    const Case cases[] = {
        {"no bytes", [](std::string& b) { b.clear(); }, version, nullptr, "is not packed content"},
        {"the content's JSON", [](std::string& b) { b = "{\"scene\": \"Main\"}"; }, version,
         nullptr, "is not packed content"},
        {"cut short", [](std::string& b) { b.resize(b.size() / 2); }, version, nullptr,
         "is damaged or cut short"},
        {"a byte changed", [](std::string& b) { b[b.size() / 3] ^= 0x10; }, version, nullptr,
         "is damaged or cut short"},
        {"another format",
         [](std::string& b) {
             b[8] = static_cast<char>(Content::kPackFormat + 1);
             Reseal(b);
         },
         version, nullptr, "is packed in format 2, this game reads 1"},
        {"other content", [](std::string&) {}, "0123456789abcdef", nullptr,
         "holds content " + version + ", not this game's 0123456789abcdef"},
        {"other components", [](std::string&) {}, version, &fewer,
         "was packed for other components or rules"},
        {"a cut body, sealed again",
         [](std::string& b) {
             b.erase(b.size() / 2, 40);
             Reseal(b);
         },
         version, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = bytes;
        c.change(changed);
        ContentError error;
        EXPECT_EQ(Content::Unpack(changed, c.registry ? *c.registry : pl::test::Registry(),
                                  c.expected, &error),
                  nullptr);
        EXPECT_EQ(error.file, "(packed content)");
        EXPECT_NE(error.what.find(c.what), std::string::npos) << error.Message();
    }
}

}  // namespace
