/*
 * Draws meshes into colour and depth buffers in memory. PrepareCamera does the work that does not
 * depend on the clip rectangle: it lights vertices, clips triangles to the view volume, drops back
 * faces and stores screen triangles in batches, opaque meshes before transparent ones.
 * DrawPrepared then clears and fills, and can be run for one clip rectangle after another on the
 * same prepared data. DrawCamera does both in turn; DrawMesh adds a single mesh without clearing.
 * Rows count from the top, and depth runs from 0 at the near plane to 1 at the far plane.
 */
#include "engine/render/MeshRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace engine {

namespace {

// Clamps, then rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. Lit colours may exceed 1
// and are cut here.
std::uint8_t ToByte(float v) noexcept {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A picture whose buffer does not match its size counts as no picture, so Sample can index the
// pixels without checks.
bool TextureUsable(const Texture* t) noexcept {
    return t && t->width > 0 && t->height > 0 &&
           t->pixels.size() ==
               static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4;
}

// Bilinear, repeating outside 0..1; v runs up from the picture's bottom row.
glm::vec4 Sample(const Texture& t, glm::vec2 uv) noexcept {
    // Texel centres lie at half positions, hence the -0.5. In a picture 4 wide, u = 0.125 gives 0,
    // exactly texel 0, while u = 0 gives -0.5, an even mix of texels 3 and 0.
    const float fx = (uv.x - std::floor(uv.x)) * static_cast<float>(t.width) - 0.5f;
    const float fy = (1.0f - (uv.y - std::floor(uv.y))) * static_cast<float>(t.height) - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float tx = fx - x0f, ty = fy - y0f;
    // The remainder takes the sign of v in C++, so n is added and the remainder taken again: -1
    // with n = 4 gives 3.
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    const int x0 = wrap(static_cast<int>(x0f), t.width), x1 = wrap(x0 + 1, t.width);
    const int y0 = wrap(static_cast<int>(y0f), t.height), y1 = wrap(y0 + 1, t.height);
    auto texel = [&](int x, int y) {
        const std::uint8_t* p =
            &t.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                       static_cast<std::size_t>(x)) *
                      4];
        return glm::vec4(p[0], p[1], p[2], p[3]) * (1.0f / 255.0f);
    };
    const glm::vec4 top = texel(x0, y0) * (1 - tx) + texel(x1, y0) * tx;
    const glm::vec4 bottom = texel(x0, y1) * (1 - tx) + texel(x1, y1) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Signed distances of a clip-space point to the six planes of the view volume.
constexpr int PlaneCount = 6;
float PlaneDistance(const glm::vec4& v, int plane) noexcept {
    // The volume is -w <= x, y, z <= w, and zero or more means inside. The distances are linear in
    // the point, so the clipper can find a crossing from the values at an edge's two ends.
    switch (plane) {
        case 0:
            return v.w + v.z;  // near
        case 1:
            return v.w - v.z;  // far
        case 2:
            return v.w + v.x;
        case 3:
            return v.w - v.x;
        case 4:
            return v.w + v.y;
        default:
            return v.w - v.y;
    }
}

// Sets bit p for a point outside plane p. PrepareClipped combines the codes of three corners to
// tell triangles that are inside, outside or crossing.
unsigned OutCode(const glm::vec4& v) noexcept {
    unsigned code = 0;
    for (int p = 0; p < PlaneCount; ++p)
        if (PlaneDistance(v, p) < 0) code |= 1u << p;
    return code;
}

// Lit colour of a vertex: its colour times the tint, times ambient plus the light's share.
glm::vec4 Light(const glm::vec4& base, const glm::vec3& normal, const SceneLight& light,
                const glm::vec3& towardsLight, bool twoSided) noexcept {
    float cosine = glm::dot(normal, towardsLight);
    // One normal serves both sides of such a surface, so light from behind counts as much as light
    // from the front.
    if (twoSided) cosine = std::abs(cosine);
    // With the default light a surface facing it gets 0.45 + 0.7 = 1.15 and one turned away keeps
    // the ambient 0.45. Alpha is not lit.
    const float k = light.ambient + light.intensity * std::max(0.0f, cosine);
    return {base.r * k * light.color.r, base.g * k * light.color.g, base.b * k * light.color.b,
            base.a};
}

}  // namespace

void RasterTarget::Resize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // An unchanged size keeps the buffers and what was drawn in them.
    if (w == width && h == height && !rgba.empty()) return;
    width = w;
    height = h;
    const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Every user clears what it draws (a camera its viewport), so nothing is filled here.
    rgba.resize(n * 4);
    depth.resize(n);
}

void RasterTarget::ClearColor(Color color, const PixelRect& area) {
    const PixelRect r = MeshRasterizer::Intersect(area, Bounds());
    const std::uint8_t px[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    for (int y = r.y; y < r.y + r.height; ++y) {
        std::uint8_t* row = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(r.x)) *
                                  4];
        if (r.width <= 0) continue;
        // One pixel, then the filled part doubled until the row is full.
        std::memcpy(row, px, 4);
        const std::size_t bytes = static_cast<std::size_t>(r.width) * 4;
        for (std::size_t done = 4; done < bytes;) {
            // Copying no more than is already filled keeps source and destination apart, as memcpy
            // requires. A row of 5 pixels, 20 bytes, is filled by copies of 4, 4, 8 and 4 bytes.
            const std::size_t n = std::min(done, bytes - done);
            std::memcpy(row + done, row, n);
            done += n;
        }
    }
}

void RasterTarget::ClearDepth(const PixelRect& area) {
    const PixelRect r = MeshRasterizer::Intersect(area, Bounds());
    for (int y = r.y; y < r.y + r.height; ++y) {
        auto* row = &depth[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(r.x)];
        // 1 is the far plane, and the depth test wants strictly less, so anything in front of that
        // plane can be drawn.
        std::fill(row, row + r.width, 1.0f);
    }
}

Color RasterTarget::At(int x, int y) const {
    // Reading outside the target is allowed and gives Color::Clear().
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::Clear();
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)) *
                                  4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Texture RasterTarget::ToTexture(std::string name) const {
    Texture t;
    t.name = std::move(name);
    t.width = width;
    t.height = height;
    t.pixels.assign(rgba.begin(), rgba.end());
    return t;
}

PixelRect MeshRasterizer::Intersect(const PixelRect& a, const PixelRect& b) noexcept {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width);
    const int y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet give a width or height of zero, not a negative one, so callers
    // test the size and not the corner.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PixelRect MeshRasterizer::ViewportPixels(const Rect& viewport, int width, int height) {
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    // Both edges are rounded, not an edge and a width, so viewports that meet as fractions also
    // meet in pixels. A target 101 wide split at 0.5 has its border at 51: 51 columns on the left
    // and 50 on the right.
    const int x0 = static_cast<int>(std::lround(std::clamp(viewport.x, 0.0f, 1.0f) * w));
    const int x1 = static_cast<int>(std::lround(std::clamp(viewport.XMax(), 0.0f, 1.0f) * w));
    const int y0 = static_cast<int>(std::lround(std::clamp(viewport.y, 0.0f, 1.0f) * h));
    const int y1 = static_cast<int>(std::lround(std::clamp(viewport.YMax(), 0.0f, 1.0f) * h));
    // The fractions count from the bottom and pixel rows from the top: with a height of 100, y
    // from 0 to 0.25 covers rows 75 to 99.
    return {x0, height - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void MeshRasterizer::DrawCamera(const DrawList& list, int index, RasterTarget& target,
                                const MeshResolver& meshes, const TextureResolver& textures,
                                const PixelRect* clip) {
    // scratch_ keeps its memory between calls, but DrawMesh and DrawCamera both overwrite its
    // contents.
    PrepareCamera(list, index, target.width, target.height, meshes, textures, scratch_);
    DrawPrepared(scratch_, target, clip);
}

// Fills `out` for any number of DrawPrepared calls. The batches hold plain texture pointers, so
// the textures that `textures` returned must live until the last of those calls.
void MeshRasterizer::PrepareCamera(const DrawList& list, int index, int width, int height,
                                   const MeshResolver& meshes, const TextureResolver& textures,
                                   Prepared& out) {
    out.batches.clear();
    out.triangles.clear();
    // Stays false for an index without a camera, which makes DrawPrepared do nothing, not even
    // clear.
    out.valid = false;
    if (index < 0 || index >= static_cast<int>(list.cameras.size())) return;
    const CameraView& camera = list.cameras[static_cast<std::size_t>(index)];
    out.valid = true;
    out.viewport = ViewportPixels(camera.viewport, width, height);
    out.clearColor = camera.clearColor;
    out.clearDepthOnly = camera.clearDepthOnly;
    const glm::mat4 viewProjection = camera.projection * camera.view;

    struct Pending {
        const MeshItem* item;
        const Mesh* mesh;
        float depth;
    };
    std::vector<Pending> transparent;
    for (const MeshItem& item : list.meshes) {
        if (item.camera != index) continue;
        // Without a resolver, or when it finds no mesh, the item is left out.
        const Mesh* mesh = meshes ? meshes(item) : nullptr;
        if (!mesh || mesh->indices.empty()) continue;
        if (item.color.a <= 0) continue;
        // The tint alone decides. An item with alpha 1 stays in the opaque pass even when its
        // picture is partly see-through; there Rasterize drops textured pixels under half alpha
        // instead of mixing them.
        if (item.color.a < 1.0f) {
            // The mesh's origin stands for the whole mesh, so sorting is per item, not per
            // triangle.
            const float z = (camera.view * item.world * glm::vec4(0, 0, 0, 1)).z;
            transparent.push_back({&item, mesh, z});
            continue;
        }
        // Opaque meshes keep the order of the list; the depth test settles which one shows.
        PrepareMesh(out, out.viewport, *mesh, item.world, viewProjection, item.color,
                    textures ? textures(item) : nullptr, list.light, false);
    }
    // The view looks down +Z: the farthest first.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Pending& a, const Pending& b) { return a.depth > b.depth; });
    // Blended pixels mix with what is already there and write no depth, so these meshes must
    // follow the opaque ones and their own order shows. The stable sort keeps list order among
    // equal depths.
    for (const Pending& p : transparent)
        PrepareMesh(out, out.viewport, *p.mesh, p.item->world, viewProjection, p.item->color,
                    textures ? textures(*p.item) : nullptr, list.light, true);
}

void MeshRasterizer::DrawPrepared(const Prepared& prepared, RasterTarget& target,
                                  const PixelRect* clip) {
    if (!prepared.valid) return;
    // Clearing is held to the clip as well as the viewport, so bands of one frame can be drawn
    // separately without wiping each other.
    const PixelRect cleared = clip ? Intersect(prepared.viewport, *clip) : prepared.viewport;
    if (cleared.width <= 0 || cleared.height <= 0) return;
    // Depth is cleared in either case: a camera that keeps the colours below it draws over them,
    // whatever depth was left there.
    if (!prepared.clearDepthOnly) target.ClearColor(prepared.clearColor, cleared);
    target.ClearDepth(cleared);
    Fill(prepared, target, clip);
}

void MeshRasterizer::Fill(const Prepared& prepared, RasterTarget& target, const PixelRect* clip) {
    // `writable` limits where pixels go, while the uncut viewport is passed on beside it.
    PixelRect writable = Intersect(prepared.viewport, target.Bounds());
    if (clip) writable = Intersect(writable, *clip);
    if (writable.width <= 0 || writable.height <= 0) return;
    const int top = writable.y, bottom = writable.y + writable.height - 1;
    for (const Prepared::Batch& batch : prepared.batches) {
        const TriangleSetup setup{&target,     prepared.viewport, writable,         batch.texture,
                                  batch.blend, batch.doubleSided, batch.flipWinding};
        for (std::size_t t = batch.first; t < batch.end; ++t) {
            const Prepared::Triangle& tri = prepared.triangles[t];
            // The stored rows let a band pass over triangles that lie wholly above or below it
            // before any edge setup.
            if (tri.row1 < top || tri.row0 > bottom) continue;
            Rasterize(setup, tri.a, tri.b, tri.c);
        }
    }
}

void MeshRasterizer::DrawMesh(RasterTarget& target, const PixelRect& viewport, const Mesh& mesh,
                              const glm::mat4& world, const glm::mat4& viewProjection, Color tint,
                              const Texture* texture, const SceneLight& light, bool blend,
                              const PixelRect* clip) {
    // Goes through the same two steps as a camera but clears nothing, so the mesh is tested
    // against the depth already in the target.
    scratch_.batches.clear();
    scratch_.triangles.clear();
    scratch_.valid = true;
    scratch_.viewport = viewport;
    PrepareMesh(scratch_, viewport, mesh, world, viewProjection, tint, texture, light, blend);
    Fill(scratch_, target, clip);
}

void MeshRasterizer::PrepareMesh(Prepared& out, const PixelRect& viewport, const Mesh& mesh,
                                 const glm::mat4& world, const glm::mat4& viewProjection,
                                 Color tint, const Texture* texture, const SceneLight& light,
                                 bool blend) {
    const std::size_t n = mesh.positions.size();
    // Validate covers the unchecked indexing below; a malformed mesh is silently left out.
    if (n == 0 || !mesh.Validate().empty()) return;
    if (viewport.width <= 0 || viewport.height <= 0) return;
    const glm::mat4 mvp = viewProjection * world;
    const glm::mat3 linear(world);
    // The inverse transpose keeps normals at right angles to the surface under uneven scaling,
    // where the world matrix itself would tilt them.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
    const glm::vec3 towardsLight = -glm::normalize(light.direction);
    const glm::vec4 tintV{tint.r, tint.g, tint.b, tint.a};
    const bool hasNormals = !mesh.normals.empty();
    const bool lit = !mesh.unlit;

    // Vertices are transformed and lit once here, however many triangles share them. The buffers
    // are members so that their memory serves the next mesh too.
    clipPositions_.resize(n);
    litColors_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        clipPositions_[i] = mvp * glm::vec4(mesh.positions[i], 1.0f);
        const Color c = mesh.colors.empty() ? Color::White() : mesh.colors[i];
        glm::vec4 base = glm::vec4(c.r, c.g, c.b, c.a) * tintV;
        if (lit && hasNormals)
            base = Light(base, glm::normalize(normalMatrix * mesh.normals[i]), light, towardsLight,
                         mesh.doubleSided);
        litColors_[i] = base;
    }

    // The picture is kept only when it is usable and the mesh has texture coordinates. A negative
    // determinant means a mirroring matrix, such as a scale of -1 along X, which reverses the
    // winding on screen. The batch covers triangles from `first` up to but not including `end`,
    // which is set after the loop.
    Prepared::Batch batch{TextureUsable(texture) && !mesh.uvs.empty() ? texture : nullptr,
                          blend,
                          mesh.doubleSided,
                          glm::determinant(linear) < 0,
                          out.triangles.size(),
                          0};
    // PrepareClipped reads this when it projects, so it has to be set before the loop.
    viewport_ = viewport;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        ++stats_.trianglesSubmitted;
        const std::uint32_t idx[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        ClipVertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k].clip = clipPositions_[idx[k]];
            v[k].color = litColors_[idx[k]];
            v[k].uv = mesh.uvs.empty() ? glm::vec2(0.0f) : mesh.uvs[idx[k]];
        }
        if (lit && !hasNormals) {
            // Faceted: every corner lit by the face's own normal.
            const glm::vec3 p0 = glm::vec3(world * glm::vec4(mesh.positions[idx[0]], 1.0f));
            const glm::vec3 p1 = glm::vec3(world * glm::vec4(mesh.positions[idx[1]], 1.0f));
            const glm::vec3 p2 = glm::vec3(world * glm::vec4(mesh.positions[idx[2]], 1.0f));
            glm::vec3 face = glm::cross(p1 - p0, p2 - p0);
            const float len = glm::length(face);
            face = len > 0 ? face / len : glm::vec3(0, 1, 0);
            // Mirroring also turns the cross product of the transformed corners inwards; this
            // points it out again.
            if (batch.flipWinding) face = -face;
            for (auto& vk : v)
                vk.color = Light(vk.color, face, light, towardsLight, mesh.doubleSided);
        }
        PrepareClipped(out, batch, v[0], v[1], v[2]);
    }
    batch.end = out.triangles.size();
    // A mesh whose triangles were all clipped or culled leaves no batch.
    if (batch.end > batch.first) out.batches.push_back(batch);
}

void MeshRasterizer::AddTriangle(Prepared& out, const Prepared::Batch& batch, const ScreenVertex& a,
                                 const ScreenVertex& b, const ScreenVertex& c) {
    // Back faces go here, once, rather than in every band (Rasterize decides the same way).
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Written as a negated test so that an area that is not a number is rejected as well.
    if (!(std::abs(area) > 1e-12f)) return;
    // For (0, 0), (10, 0), (0, 10), which is clockwise with rows downwards, the area is 10 x 10 -
    // 0 = 100, a front face unless the batch is mirrored.
    const bool front = batch.flipWinding ? area < 0 : area > 0;
    if (!front && !batch.doubleSided) return;
    ++stats_.trianglesDrawn;
    const float lo = std::min({a.y, b.y, c.y}), hi = std::max({a.y, b.y, c.y});
    // Clipped to the view volume, so inside the viewport give or take a pixel.
    out.triangles.push_back(
        {a, b, c, static_cast<int>(std::floor(lo)), static_cast<int>(std::ceil(hi))});
}

void MeshRasterizer::PrepareClipped(Prepared& out, const Prepared::Batch& batch,
                                    const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    const unsigned ca = OutCode(a.clip), cb = OutCode(b.clip), cc = OutCode(c.clip);
    // Corners outside different planes share no bit; such a triangle may still cross the view, so
    // it goes on to the clipper.
    if (ca & cb & cc) return;  // wholly outside one plane

    auto project = [&](const ClipVertex& v) {
        const PixelRect& vp = viewport_;
        ScreenVertex s;
        // Runs on triangles already inside the volume or cut to it, so points behind the eye do
        // not reach this division.
        s.invW = 1.0f / v.clip.w;
        const float nx = v.clip.x * s.invW, ny = v.clip.y * s.invW, nz = v.clip.z * s.invW;
        s.x = static_cast<float>(vp.x) + (nx * 0.5f + 0.5f) * static_cast<float>(vp.width);
        // Clip space has y upwards: ny = 1 lands on the viewport's top edge and ny = -1 on its
        // bottom edge.
        s.y = static_cast<float>(vp.y) + (0.5f - ny * 0.5f) * static_cast<float>(vp.height);
        s.z = nz * 0.5f + 0.5f;
        s.color = v.color;
        // Divided by w, colour and texture coordinates vary linearly across the screen, as 1/w
        // does. Rasterize interpolates these and divides by the interpolated 1/w to get correct
        // perspective.
        s.colorByW = v.color * s.invW;
        s.uvByW = v.uv * s.invW;
        return s;
    };

    if ((ca | cb | cc) == 0) {
        AddTriangle(out, batch, project(a), project(b), project(c));
        return;
    }
    // Sutherland-Hodgman against every plane the triangle crosses.
    polygon_.assign({a, b, c});
    for (int plane = 0; plane < PlaneCount; ++plane) {
        // A plane with no corner outside cannot cut the polygon, so its pass is skipped.
        if (!((ca | cb | cc) & (1u << plane))) continue;
        polygonScratch_.clear();
        for (std::size_t i = 0; i < polygon_.size(); ++i) {
            const ClipVertex& p = polygon_[i];
            const ClipVertex& q = polygon_[(i + 1) % polygon_.size()];
            const float dp = PlaneDistance(p.clip, plane), dq = PlaneDistance(q.clip, plane);
            if (dp >= 0) polygonScratch_.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                // The two distances lie on different sides, so the divisor is not zero. With dp =
                // 3 and dq = -1, t is 0.75, three quarters of the way to q. Interpolating before
                // the division by w keeps colours and texture coordinates right.
                const float t = dp / (dp - dq);
                polygonScratch_.push_back({p.clip + (q.clip - p.clip) * t,
                                           p.color + (q.color - p.color) * t,
                                           p.uv + (q.uv - p.uv) * t});
            }
        }
        polygon_.swap(polygonScratch_);
        // Nothing with an area is left.
        if (polygon_.size() < 3) return;
    }
    // Clipping a triangle leaves a convex polygon, so a fan from its first corner covers it: five
    // corners give three triangles.
    const ScreenVertex first = project(polygon_[0]);
    ScreenVertex previous = project(polygon_[1]);
    for (std::size_t i = 2; i < polygon_.size(); ++i) {
        const ScreenVertex next = project(polygon_[i]);
        AddTriangle(out, batch, first, previous, next);
        previous = next;
    }
}

void MeshRasterizer::Rasterize(const TriangleSetup& setup, ScreenVertex a, ScreenVertex b,
                               ScreenVertex c) {
    // Front faces wind clockwise on screen, which is a positive area with rows downwards; a
    // mirroring transform turns them round.
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::abs(area) > 1e-12f)) return;
    const bool front = setup.flipWinding ? area < 0 : area > 0;
    if (!front && !setup.doubleSided) return;
    if (area < 0) {
        // With b and c exchanged the area is positive, so the inside of the triangle has positive
        // edge values whichever way it wound.
        std::swap(b, c);
        area = -area;
    }

    const PixelRect& clip = setup.clip;
    // The triangle's box of pixels, cut to the writable area. Both ends are inclusive, so a box
    // that misses the area has x0 > x1 or y0 > y1.
    const int x0 = std::max(clip.x, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 =
        std::min(clip.x + clip.width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(clip.y, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 =
        std::min(clip.y + clip.height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    if (x0 > x1 || y0 > y1) return;

    // Edge p->q; a pixel centre exactly on an edge belongs to the triangle only for top and
    // left edges, so neighbours sharing an edge never both draw it.
    struct Edge {
        float dx, dy, ox, oy;
        bool topLeft;
        // Positive on the inner side. One pixel to the right changes the value by -dy and one row
        // down by dx, which the steps and row starts below use.
        [[nodiscard]] float At(float px, float py) const noexcept {
            return dx * (py - oy) - dy * (px - ox);
        }
        [[nodiscard]] bool Inside(float e) const noexcept { return e > 0 || (e == 0 && topLeft); }
    };
    auto edge = [](const ScreenVertex& p, const ScreenVertex& q) {
        const float dx = q.x - p.x, dy = q.y - p.y;
        // Going clockwise with rows downwards, a top edge runs level to the right and a left edge
        // runs upwards, so its dy is negative.
        return Edge{dx, dy, p.x, p.y, (dy == 0 && dx > 0) || dy < 0};
    };
    // An edge's value over the area is the weight of the opposite vertex. For (0, 0), (10, 0), (0,
    // 10) the point (2.5, 2.5) gives 50, 25 and 25, which add up to the area 100: weights 0.5,
    // 0.25 and 0.25.
    const Edge eA = edge(b, c), eB = edge(c, a), eC = edge(a, b);  // opposite each vertex
    const float invArea = 1.0f / area;
    const float stepA = -eA.dy, stepB = -eB.dy, stepC = -eC.dy;
    // Depth after the division by w is linear on screen, so a constant step per pixel is exact up
    // to rounding.
    const float stepZ = (stepA * a.z + stepB * b.z + stepC * c.z) * invArea;

    RasterTarget& target = *setup.target;
    const Texture* texture = setup.texture;
    // Without a picture, colours vary too little across a triangle for perspective to show:
    // they are interpolated on screen, and a face of one colour is written as it is.
    const bool flat = !texture && a.color == b.color && b.color == c.color;
    const glm::vec4 stepColor = (a.color * stepA + b.color * stepB + c.color * stepC) * invArea;
    std::uint8_t flatBytes[4] = {ToByte(a.color.r), ToByte(a.color.g), ToByte(a.color.b),
                                 ToByte(a.color.a)};
    const bool blend = setup.blend;
    const float flatAlpha = std::clamp(a.color.a, 0.0f, 1.0f);

    const auto width = static_cast<std::size_t>(target.width);
    // Locals the compiler can keep in registers: the buffers are written through bytes, which
    // could otherwise alias the vectors' own pointers.
    float* const depth = target.depth.data();
    std::uint8_t* const rgba = target.rgba.data();
    std::size_t written = 0;
    // Per edge, the part of its value that does not change down the rows (at the first column).
    const float px = static_cast<float>(x0) + 0.5f;
    const float colA = eA.dy * (px - eA.ox), colB = eB.dy * (px - eB.ox),
                colC = eC.dy * (px - eC.ox);
    for (int y = y0; y <= y1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        const float rowA = eA.dx * (py - eA.oy), rowB = eB.dx * (py - eB.oy),
                    rowC = eC.dx * (py - eC.oy);
        // Skip the pixels left of the run that an edge rising to the right still excludes
        // (rounded down, so the edge test decides the first pixel itself).
        int skip = 0;
        const auto skipFor = [&skip](float w0, float step) {
            // From -7 with a step of 2, pixel 4 is the first inside; 7 / 2 is cut to 3, and less
            // one that skips 2 pixels. The largest skip of the three edges is used.
            if (w0 < 0 && step > 0) skip = std::max(skip, static_cast<int>((-w0) / step) - 1);
        };
        skipFor(rowA - colA, stepA);
        skipFor(rowB - colB, stepB);
        skipFor(rowC - colC, stepC);
        // One past x1 at most, so a row that is wholly excluded runs the loop zero times.
        const int start = std::min(x0 + std::max(skip, 0), x1 + 1);
        const float sx = static_cast<float>(start) + 0.5f;
        // Worked out afresh for the row instead of carried down from the one above, so rounding
        // does not build up and bands over the same columns give the same rows.
        float wa = rowA - eA.dy * (sx - eA.ox), wb = rowB - eB.dy * (sx - eB.ox),
              wc = rowC - eC.dy * (sx - eC.ox);
        float z = (wa * a.z + wb * b.z + wc * c.z) * invArea;
        std::size_t index = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(start);
        if (flat && !blend) {
            // The common case, one colour written with depth: nothing else per pixel.
            std::uint32_t flatPixel = 0;
            std::memcpy(&flatPixel, flatBytes, 4);
            bool entered = false;
            for (int x = start; x <= x1;
                 ++x, ++index, wa += stepA, wb += stepB, wc += stepC, z += stepZ) {
                if (!eA.Inside(wa) || !eB.Inside(wb) || !eC.Inside(wc)) {
                    if (entered) break;
                    continue;
                }
                entered = true;
                // Only a strictly nearer pixel passes: at equal depth the one drawn first stays.
                if (z < 0.0f || z > 1.0f || z >= depth[index]) continue;
                std::memcpy(rgba + index * 4, &flatPixel, 4);
                depth[index] = z;
                ++written;
            }
            continue;
        }
        // The colour at the first column for on-screen interpolation; a textured pixel gets its
        // own from the weights instead.
        glm::vec4 color =
            flat || texture ? a.color : (a.color * wa + b.color * wb + c.color * wc) * invArea;
        bool entered = false;
        for (int x = start; x <= x1;
             ++x, ++index, wa += stepA, wb += stepB, wc += stepC, z += stepZ) {
            // Stepped before the edge test, so the colour keeps pace across pixels that are passed
            // over. The first column already has its value.
            if (!flat && !texture && x > start) color += stepColor;
            if (!eA.Inside(wa) || !eB.Inside(wb) || !eC.Inside(wc)) {
                // A row of a triangle is one run: past it, nothing more to draw.
                if (entered) break;
                continue;
            }
            entered = true;
            if (z < 0.0f || z > 1.0f || z >= depth[index]) continue;
            std::uint8_t* out = rgba + index * 4;
            if (flat) {
                // The new colour counts by its alpha and the old one by the rest: black with alpha
                // 0.25 over 255 leaves 0.75, stored as 191.
                const float keep = 1.0f - flatAlpha;
                out[0] = ToByte(a.color.r * flatAlpha + out[0] / 255.0f * keep);
                out[1] = ToByte(a.color.g * flatAlpha + out[1] / 255.0f * keep);
                out[2] = ToByte(a.color.b * flatAlpha + out[2] / 255.0f * keep);
                out[3] = ToByte(flatAlpha + out[3] / 255.0f * keep);
                ++written;
                continue;
            }
            glm::vec4 shade = color;
            if (texture) {
                const float la = wa * invArea, lb = wb * invArea, lc = wc * invArea;
                // The interpolated 1/w turned back into w, which undoes the division made when the
                // corners were projected.
                const float w = 1.0f / (la * a.invW + lb * b.invW + lc * c.invW);
                shade = (a.colorByW * la + b.colorByW * lb + c.colorByW * lc) * w;
                const glm::vec2 uv = (a.uvByW * la + b.uvByW * lb + c.uvByW * lc) * w;
                shade *= Sample(*texture, uv);
                // Cut-out edges of opaque pictures.
                if (!blend && shade.a < 0.5f) continue;
            }
            if (blend) {
                const float alpha = std::clamp(shade.a, 0.0f, 1.0f);
                const float keep = 1.0f - alpha;
                out[0] = ToByte(shade.r * alpha + out[0] / 255.0f * keep);
                out[1] = ToByte(shade.g * alpha + out[1] / 255.0f * keep);
                out[2] = ToByte(shade.b * alpha + out[2] / 255.0f * keep);
                out[3] = ToByte(alpha + out[3] / 255.0f * keep);
            } else {
                out[0] = ToByte(shade.r);
                out[1] = ToByte(shade.g);
                out[2] = ToByte(shade.b);
                out[3] = ToByte(shade.a);
                // Blended pixels are tested against depth but do not write it, so a later surface
                // behind them is not hidden.
                depth[index] = z;
            }
            ++written;
        }
    }
    // Counts writes, so a pixel covered twice counts twice.
    stats_.pixelsWritten += written;
}

}  // namespace engine
