// The line that says progress cannot be saved, drawn offscreen at desktop and phone sizes: it
// is there, at the top, whole inside the frame however narrow, and the screens make room for
// it.
#include <gtest/gtest.h>

#include <string>

#include "app/desktop/save_problem_line.hpp"
#include "app/layout/ui_layout.hpp"
#include "app/render_gles3/png_file.hpp"
#include "offscreen_gl.hpp"
#include "test_support.hpp"

namespace pl::desktop {
namespace {

bool Yellow(Color c) {
    return c.r > 0.85f && c.g > 0.65f && c.g < 0.95f && c.b < 0.5f;
}

TEST(SaveProblemLine, FitsAtTheTopOfEveryFrame) {
    render::OffscreenRenderer offscreen(1280);
    ASSERT_TRUE(offscreen.ready) << offscreen.error;
    auto game = test::LoadGame();
    ASSERT_TRUE(game->engine);
    game->Run(1);
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1280, 720}, Size{390, 844}, Size{320, 568}, Size{844, 390}}) {
        for (const std::string problem :
             {"Progress cannot be saved: disk full",
              "Progress cannot be saved: the settings file cannot be read (no permission)"}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " + problem);
            layout::UiLayout plain, noted;
            plain.Build(game->scene(), size.w, size.h);
            noted.Build(game->scene(), size.w, size.h, 1.0f, {}, problem);
            // The screens lie under the line's band.
            ASSERT_FALSE(noted.notice().empty());
            EXPECT_NEAR(noted.safeY() + noted.safeH(), noted.noticeY(), 0.01f);
            EXPECT_LT(noted.safeH(), plain.safeH());
            render::DrawList frame;
            frame.width = size.w;
            frame.height = size.h;
            DrawSaveProblem(noted, frame);
            offscreen.renderer.Draw(frame);
            render::Image image;
            ASSERT_TRUE(offscreen.renderer.ReadPixels(image.rgba, image.w, image.h));
            render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/save_problem_" +
                                 std::to_string(size.w) + "x" + std::to_string(size.h) + ".png",
                             image.rgba, image.w, image.h);

            // Ink in the top fifth only, none against the edges, where a line too long is cut.
            int inked = 0;
            int atEdges = 0;
            int below = 0;
            for (int y = 0; y < image.h; ++y) {
                for (int x = 0; x < image.w; ++x) {
                    if (!Yellow(image.At(x, y))) {
                        continue;
                    }
                    ++inked;
                    atEdges += x < 3 || x >= image.w - 3 || y >= image.h - 2;
                    below += y < image.h * 4 / 5;
                }
            }
            EXPECT_GT(inked, 200);
            EXPECT_EQ(atEdges, 0);
            EXPECT_EQ(below, 0);
        }
    }
}

}  // namespace
}  // namespace pl::desktop
