// The content is found from where the program lies: an installed prefix anywhere, or a build
// folder whose marker names the source tree's content.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/install/content_dir.hpp"
#include "test_support.hpp"

namespace pl::app {
namespace {

// One folder tree and the answer expected for a program lying in it. Paths are relative because
// the temporary folder's name is known only at run time.
struct Layout {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, text
    std::string programDir;                                  // relative to the folder
    std::string expected;  // the content folder found, relative; empty: none
};

// A relative marker counts from the marker's own folder, not the program's: for a program in
// src/build/tests/area, "../content" in src/build still gives src/content. A folder without
// game.json directly in it does not count as content.
TEST(ContentDirTest, FindsContentFromWhereTheProgramLies) {
    const Layout layouts[] = {
        {"installed under a moved prefix",
         {{"opt/pl/games/pitchline", ""}, {"opt/pl/share/games/pitchline/game.json", "{}"}},
         "opt/pl/games",
         "opt/pl/share/games/pitchline"},
        {"build folder with a relative marker",
         {{"src/build/pitchline-content-dir", "../content\n"}, {"src/content/game.json", "{}"}},
         "src/build",
         "src/content"},
        {"test binary a few folders below the marker",
         {{"src/build/pitchline-content-dir", "../content\n"}, {"src/content/game.json", "{}"}},
         "src/build/tests/area",
         "src/content"},
        {"marker naming a folder without a game",
         {{"src/build/pitchline-content-dir", "../gone\n"}, {"src/content/game.json", "{}"}},
         "src/build",
         ""},
        {"empty marker", {{"b/pitchline-content-dir", ""}, {"content/game.json", "{}"}}, "b", ""},
        {"share folder without a game",
         {{"usr/share/games/pitchline/levels/x.json", "{}"}},
         "usr/games",
         ""},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // A new folder for each layout: several use the same paths, and a game.json left from one
        // would change the answer of the next.
        test::TempDir dir;
        for (const auto& [path, text] : layout.files)
            dir.Write(path, text);
        const std::string program = dir.path() + "/" + layout.programDir;
        // Some layouts list no file in the program's folder, such as src/build/tests/area, so it
        // is made here.
        std::filesystem::create_directories(program);
        const std::string found = FindContentDir(program);
        // Joined to the temporary folder, an empty expectation would name that folder itself, so
        // it is compared apart.
        if (layout.expected.empty()) {
            EXPECT_EQ(found, "");
        } else {
            // Only the expected side is normalised, so a result still holding "build/../content"
            // would fail.
            EXPECT_EQ(std::filesystem::path(found),
                      std::filesystem::path(dir.path() + "/" + layout.expected).lexically_normal());
        }
    }
}

TEST(ContentDirTest, MarkerMayNameAnAbsoluteFolder) {
    test::TempDir dir;
    dir.Write("content/game.json", "{}");
    // The line break ending the marker's text must not become part of the folder's name.
    dir.Write("build/pitchline-content-dir", dir.path() + "/content\n");
    EXPECT_EQ(std::filesystem::path(FindContentDir(dir.path() + "/build")),
              std::filesystem::path(dir.path() + "/content").lexically_normal());
}

// Nothing is set up here: the result depends on where the running test binary really lies.
TEST(ContentDirTest, ThisTestFindsTheSourceTreesContentThroughTheBuildMarker) {
    const std::string program = ProgramDir();
    ASSERT_FALSE(program.empty());
    const std::string found = FindContentDir(program);
    // Stops here on an empty result, which would turn the next check into one for /game.json at
    // the root.
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(found + "/game.json")) << found;
}

}  // namespace
}  // namespace pl::app
