/*
 * Geometry for fitting models on screen, with no state of its own. Mesh boxes are joined into one
 * world box, whose radius describes the model as a sphere. The active UI rectangles go into a
 * search for the largest clear area, and FrameSphere turns that area and the radius into a viewing
 * ray and a distance. The rectangles must be in the same pixel space as the camera's target size.
 */
#include "game/view/ScreenFraming.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "engine/render/Mesh.h"
#include "engine/render/MeshLibrary.h"
#include "engine/scene/MeshRenderer.h"

namespace zoofold {

float WorldBounds::Radius() const noexcept {
    // A box of 2 by 2 by 1 has a diagonal of 3, so the radius is 1.5.
    return glm::length(max - min) * 0.5f;
}

void WorldBounds::Add(const WorldBounds& other) noexcept {
    min = glm::min(min, other.min);
    max = glm::max(max, other.max);
}

std::optional<WorldBounds> ModelBounds(engine::Engine& engine, const engine::GameObject& model) {
    const engine::MeshLibrary& meshes = engine::MeshLibrary::Of(engine);
    std::optional<WorldBounds> out;
    for (const auto* renderer : model.GetComponentsInChildren<engine::MeshRenderer>()) {
        if (!renderer->Enabled()) continue;
        const auto mesh = meshes.Find(renderer->mesh);
        if (!mesh || mesh->positions.empty()) continue;
        // The limits start inside out so that the first vertex sets both; the check for empty
        // positions guarantees there is one.
        glm::vec3 lo(std::numeric_limits<float>::max());
        glm::vec3 hi(std::numeric_limits<float>::lowest());
        for (const glm::vec3& p : mesh->positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        const glm::mat4 world = renderer->Owner().GetTransform().WorldMatrix();
        // Each bit of `corner` picks the high or low side of an axis: 5 takes high x, low y, high
        // z. All eight are needed because a rotation can make any of them the outermost. The box
        // may be looser than the mesh.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 local{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                  corner & 4 ? hi.z : lo.z};
            const glm::vec3 p = glm::vec3(world * glm::vec4(local, 1.0f));
            if (!out)
                out = WorldBounds{p, p};
            else
                out->Add(WorldBounds{p, p});
        }
    }
    return out;
}

engine::Rect LargestFreeRect(const engine::Rect& screen, std::span<const engine::Rect> blockers) {
    // Every maximal free rectangle has its edges on the screen's or the blockers' edges.
    std::vector<float> xs{screen.x, screen.XMax()};
    std::vector<float> ys{screen.y, screen.YMax()};
    std::vector<engine::Rect> inside;
    for (const engine::Rect& b : blockers) {
        const engine::Rect r = b.Intersect(screen);
        if (r.width <= 0 || r.height <= 0) continue;
        inside.push_back(r);
        xs.insert(xs.end(), {r.x, r.XMax()});
        ys.insert(ys.end(), {r.y, r.YMax()});
    }
    std::sort(xs.begin(), xs.end());
    // Repeated edges would only add candidates of zero width.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    auto blocked = [&](float x0, float y0, float x1, float y1) {
        // The comparisons are strict, so a rectangle may touch a blocker. On a 100 by 50 screen
        // with the left 30 covered, 30 to 100 is free, an area of 3500.
        for (const engine::Rect& r : inside)
            if (r.x < x1 && r.XMax() > x0 && r.y < y1 && r.YMax() > y0) return true;
        return false;
    };
    // Stays at zero size when the whole screen is covered.
    engine::Rect best{screen.x, screen.y, 0, 0};
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t j = i + 1; j < xs.size(); ++j)
            for (std::size_t k = 0; k < ys.size(); ++k)
                for (std::size_t l = k + 1; l < ys.size(); ++l) {
                    const float area = (xs[j] - xs[i]) * (ys[l] - ys[k]);
                    // The cheap area test comes before the scan of the blockers; on a tie the
                    // first one found stays.
                    if (area <= best.width * best.height) continue;
                    // Taller rectangles only grow blocked: stop this column at the first hit.
                    if (blocked(xs[i], ys[k], xs[j], ys[l])) break;
                    best = {xs[i], ys[k], xs[j] - xs[i], ys[l] - ys[k]};
                }
    return best;
}

std::vector<engine::Rect> ActiveScreenRects(
    std::span<const engine::Handle<engine::RectTransform>> rects) {
    std::vector<engine::Rect> out;
    // The input order is kept, which lets a caller compare the list with an earlier one.
    for (const auto& handle : rects)
        if (const engine::RectTransform* r = handle.Get(); r && r->Owner().ActiveInHierarchy())
            out.push_back(r->ScreenRect());
    return out;
}

Framing FrameSphere(const engine::Camera& camera, const engine::Rect& free, float radius,
                    float fill) {
    const glm::vec2 size = glm::vec2(camera.TargetSize());
    const float tanV = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    const float tanH = tanV * size.x / std::max(size.y, 1.0f);
    // The angle is taken as if the rectangle were centred on the view axis. With a 60 degree
    // field, the full height gives 30 degrees and half of it about 16.
    const float halfV = std::atan(tanV * free.height / std::max(size.y, 1.0f));
    const float halfH = std::atan(tanH * free.width / std::max(size.x, 1.0f));
    // The tighter direction decides. The floor keeps the sine above zero for an empty rectangle.
    // At 30 degrees and a fill of 0.85, half is 25.5 degrees and a radius of 1 needs a distance of
    // about 2.3.
    const float half = std::max(std::min(halfV, halfH) * fill, 0.01f);
    return {camera.ScreenPointToRay(free.Center()).direction, radius / std::sin(half)};
}

}  // namespace zoofold
