/*
 * Turns the layout's notice into one translucent band and a text per line, all on one layer. It
 * only appends, so call it after SceneView::Build, which clears both lists.
 */
#include "app/desktop/save_problem_line.hpp"

namespace pl::desktop {
namespace {
constexpr int kSaveProblemLayer = 1000;  // over every screen
}  // namespace

void DrawSaveProblem(const layout::UiLayout& layout, render::DrawList& frame) {
    // No notice means no band either, so the frame stays as it was.
    if (layout.notice().empty()) {
        return;
    }
    render::UiRectShape band;
    band.x = layout.safeX();
    band.y = layout.noticeY();
    band.w = layout.safeW();
    band.h = layout.noticeH();
    band.color = {0.08f, 0.1f, 0.14f, 0.82f};
    band.layer = kSaveProblemLayer;
    frame.uiRects.push_back(band);
    for (const layout::NoticeLine& n : layout.notice()) {
        render::UiText line;
        line.text = n.text;
        line.x = n.x;
        line.y = n.y;
        line.size = n.size;
        line.color = {1.0f, 0.85f, 0.3f, 1.0f};
        line.layer = kSaveProblemLayer;
        frame.texts.push_back(std::move(line));
    }
}

}  // namespace pl::desktop
