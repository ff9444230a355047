/*
 * Picks the sky gradient and the scenery material from two counters held by Score, and hands them
 * to the sky and to GameManager. Start applies them once; raising the dancing camera is a separate
 * call.
 */
#include "presentation/CameraManager.hpp"

#include "platform/scene.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"

namespace pitchline {

namespace {
constexpr int kDancingPriority = 11;
}

void CameraManager::Describe(pl::Fields<CameraManager>& f) {
    f.Field("colors", &CameraManager::colors);
    f.Field("materials", &CameraManager::materials);
    f.Operation("SetDancingCamera", &CameraManager::SetDancingCamera);
}

void CameraManager::Start() {
    SetColor();
}

void CameraManager::SetColor() {
    auto* score = scene().Find<Score>();
    // The counter is itself the index of the pair's first colour: 2 picks entries 2 and 3. With
    // six colours, 5 falls back to 0 because there is no entry 6.
    int g = score ? score->cameraGradientCounter : 0;
    int m = score ? score->levelMaterialCounter : 0;
    // Counters edited outside the game may point past the palette: the first theme then.
    if (g < 0 || static_cast<size_t>(g) + 1 >= colors.size())
        g = 0;
    if (m < 0 || static_cast<size_t>(m) >= materials.size())
        m = 0;
    colorKey = {};
    if (colors.size() >= 2) {
        colorKey[0] = {colors[static_cast<size_t>(g)], 0.0f};
        colorKey[1] = {colors[static_cast<size_t>(g) + 1], 1.0f};
    }
    // With no materials m is 0 as well, so the empty check is what keeps this index in range.
    if (auto* gm = scene().Find<GameManager>(); gm && !materials.empty())
        gm->SetMaterialsOfEnvironmentItems(materials[static_cast<size_t>(m)]);
    alphaKey = {pl::AlphaKey{1.0f, 0.0f}, pl::AlphaKey{0.0f, 1.0f}};
    if (auto* sky = scene().Find<pl::SkyBackground>())
        sky->SetGradient(colorKey, alphaKey);
}

void CameraManager::SetDancingCamera() {
    // The lookup finds only active objects, so an inactive CM_Dancing keeps its priority.
    pl::GameObject* dancing = scene().Find("CM_Dancing");
    if (!dancing)
        return;
    if (auto* cam = dancing->GetComponent<pl::VirtualCamera>())
        cam->priority = kDancingPriority;
}

}  // namespace pitchline
