#include "game/content/AnimalIcons.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshRasterizer.h"
#include "engine/scene/MeshRenderer.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/content/AnimalModels.h"

namespace zoofold::content {

namespace {

struct Piece {
    const engine::MeshRenderer* renderer;
    std::shared_ptr<const engine::Mesh> mesh;
    glm::mat4 world;
};

void Collect(engine::Engine& engine, const engine::GameObject& o, std::vector<Piece>& out) {
    if (!o.ActiveSelf()) return;
    for (const auto* r : o.GetComponents<engine::MeshRenderer>())
        if (auto mesh = engine::MeshLibrary::Of(engine).Find(r->mesh))
            out.push_back({r, std::move(mesh), o.GetTransform().WorldMatrix()});
    for (const auto* child : o.Children()) Collect(engine, *child, out);
}

}  // namespace

std::shared_ptr<const engine::Texture> RenderAnimalIcon(engine::Engine& engine, const Animal& animal,
                                                        int size) {
    engine::GameObject* model = BuildAnimalModel(engine, animal);
    engine::GameObject* pivot = model->Find("Pivot");
    std::vector<Piece> pieces;
    if (pivot) Collect(engine, *pivot, pieces);

    // Corners of the parts' unit boxes (capsules and cylinders are two units tall).
    std::vector<glm::vec3> corners;
    for (const Piece& p : pieces) {
        const bool tall = p.renderer->mesh.find("capsule") != std::string::npos ||
                          p.renderer->mesh.find("cylinder") != std::string::npos;
        const float halfY = tall ? 1.0f : 0.5f;
        for (int i = 0; i < 8; ++i)
            corners.push_back(glm::vec3(
                p.world * glm::vec4(i & 1 ? 0.5f : -0.5f, i & 2 ? halfY : -halfY, i & 4 ? 0.5f : -0.5f, 1)));
    }
    glm::vec3 lo(0.0f);
    glm::vec3 hi(0.0f);
    if (!corners.empty()) {
        lo = hi = corners.front();
        for (const glm::vec3& c : corners) {
            lo = glm::min(lo, c);
            hi = glm::max(hi, c);
        }
    }
    glm::vec3 centre = (lo + hi) * 0.5f;
    const float radius = std::max(0.5f, glm::length(hi - lo) * 0.5f);

    // Start from the bounding sphere, then twice re-centre and re-scale on the projected corners
    // so long and tall animals fill the icon alike.
    constexpr float Fov = 30.0f;
    constexpr float Fill = 0.86f;  // of the half-size, leaving a margin
    const float tanHalf = std::tan(glm::radians(Fov * 0.5f));
    const glm::vec3 direction = glm::normalize(glm::vec3(0.62f, 0.32f, 1.0f));
    float distance = radius / std::sin(glm::radians(Fov * 0.5f));
    glm::mat4 viewProjection{1.0f};
    for (int pass = 0; pass < 3; ++pass) {
        const glm::vec3 eye = centre + direction * distance;
        const glm::mat4 view = glm::lookAtLH(eye, centre, glm::vec3(0, 1, 0));
        const glm::mat4 projection =
            glm::perspectiveLH(glm::radians(Fov), 1.0f, distance * 0.05f, distance * 4.0f);
        viewProjection = projection * view;
        if (pass == 2 || corners.empty()) break;
        glm::vec2 nlo(1e9f);
        glm::vec2 nhi(-1e9f);
        for (const glm::vec3& c : corners) {
            const glm::vec4 clip = viewProjection * glm::vec4(c, 1);
            const glm::vec2 ndc = glm::vec2(clip) / std::max(clip.w, 1e-4f);
            nlo = glm::min(nlo, ndc);
            nhi = glm::max(nhi, ndc);
        }
        const glm::vec2 mid = (nlo + nhi) * 0.5f;
        const float half = std::max(nhi.x - nlo.x, nhi.y - nlo.y) * 0.5f;
        const glm::vec3 right = glm::vec3(glm::inverse(view) * glm::vec4(1, 0, 0, 0));
        const glm::vec3 up = glm::vec3(glm::inverse(view) * glm::vec4(0, 1, 0, 0));
        centre += (right * mid.x + up * mid.y) * (tanHalf * distance);
        distance *= std::max(0.2f, half / Fill);
    }

    engine::RasterTarget target;
    target.Resize(size, size);
    target.ClearColor(engine::Color::Clear(), target.Bounds());
    target.ClearDepth(target.Bounds());
    engine::MeshRasterizer rasterizer;
    const engine::SceneLight light{};
    for (const Piece& p : pieces)
        rasterizer.DrawMesh(target, target.Bounds(), *p.mesh, p.world, viewProjection, p.renderer->color,
                            nullptr, light, false);
    engine.DestroyImmediate(model);
    return std::make_shared<engine::Texture>(target.ToTexture("Icons/" + animal.Icon));
}

std::shared_ptr<const engine::Texture> BuildAnimalIcon(engine::Engine& engine, std::string_view icon) {
    if (!AnimalDatabase::Instance()) return nullptr;
    for (Animal* a : AnimalDatabase::AllAnimals())
        if (a->Icon == icon) return RenderAnimalIcon(engine, *a);
    return nullptr;
}

}  // namespace zoofold::content
