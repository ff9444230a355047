#include "app/desktop/save_problem_line.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace pl::desktop {
namespace {

constexpr int kSaveProblemLayer = 1000;  // over every screen

// The width of a character of the UI font (bold), as a share of its size, a little over the
// average of the words shown: enough to keep a line inside the window.
constexpr float kCharWidthPerSize = 0.66f;

// `text` broken at spaces into lines of at most `width` characters (a longer word stays whole).
std::vector<std::string> WrapWords(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const size_t end = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

void DrawSaveProblem(const std::string& problem, render::DrawList& frame) {
    // A thirtieth of the height, but small enough on a narrow phone to keep to a few lines.
    const float size = std::max(16.0f, std::min(static_cast<float>(frame.height) / 30.0f,
                                                static_cast<float>(frame.width) / 24.0f));
    const float usable = 0.92f * static_cast<float>(frame.width);
    const auto perLine = static_cast<size_t>(std::max(1.0f, usable / (kCharWidthPerSize * size)));
    float y = static_cast<float>(frame.height) - size;
    for (std::string& text : WrapWords(problem, perLine)) {
        render::UiText line;
        line.text = std::move(text);
        line.x = static_cast<float>(frame.width) / 2.0f;
        line.y = y;
        line.size = size;
        line.color = {1.0f, 0.85f, 0.3f, 1.0f};
        line.layer = kSaveProblemLayer;
        frame.texts.push_back(std::move(line));
        y -= 1.2f * size;
    }
}

}  // namespace pl::desktop
