#pragma once
// Draws the meshes a camera sees into a colour buffer with a depth buffer, in software: each
// triangle clipped to the view volume, back faces culled, lit per vertex by the scene's
// directional light; opaque meshes are depth-tested and written, transparent ones blended back
// to front. Needs no window, so generated art can render its icons anywhere.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/DrawList.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace engine {

// A rectangle of whole pixels, origin at the top left, rows downwards.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// An allocator whose vectors leave new elements as the memory holds them: a buffer that is
// cleared wherever it is drawn need not be filled when it grows (nor its pages touched).
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// RGBA8 pixels in rows from the top (like Texture) and a depth per pixel (0 near, 1 far).
struct RasterTarget {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> rgba;
    std::vector<float, UninitializedAllocator<float>> depth;

    // Reallocates (contents undefined) when the size changes.
    void Resize(int w, int h);
    [[nodiscard]] PixelRect Bounds() const noexcept { return {0, 0, width, height}; }
    void ClearColor(Color color, const PixelRect& area);
    void ClearDepth(const PixelRect& area);
    // The pixel at column x, row y from the top, as 0..1 channels.
    [[nodiscard]] Color At(int x, int y) const;
    // A copy of the colour buffer as a texture of the same size.
    [[nodiscard]] Texture ToTexture(std::string name = {}) const;
};

// What the rasterizer did since the last reset.
struct RasterStats {
    std::size_t trianglesSubmitted = 0;
    std::size_t trianglesDrawn = 0;  // survived clipping and culling
    std::size_t pixelsWritten = 0;
};

class MeshRasterizer {
  public:
    using MeshResolver = std::function<const Mesh*(const MeshItem&)>;
    using TextureResolver = std::function<const Texture*(const MeshItem&)>;

    // A vertex on the screen, as the triangles are filled from it.
    struct ScreenVertex {
        float x, y, z, invW;
        glm::vec4 color;     // as lit
        glm::vec4 colorByW;  // divided by w, for perspective-correct interpolation
        glm::vec2 uvByW;     // divided by w
    };
    // A camera's meshes transformed, lit, clipped and projected once, in drawing order, so that
    // any number of bands can fill it (they only read it) and each does only its own rows.
    struct Prepared {
        struct Batch {
            const Texture* texture;
            bool blend;
            bool doubleSided;
            bool flipWinding;
            std::size_t first;  // triangles [first, end) of `triangles`
            std::size_t end;
        };
        struct Triangle {
            ScreenVertex a, b, c;
            int row0, row1;  // the rows it can touch
        };
        bool valid = false;
        PixelRect viewport;
        Color clearColor;
        bool clearDepthOnly = false;
        std::vector<Batch> batches;
        std::vector<Triangle> triangles;
    };

    // The pixels both rectangles hold.
    [[nodiscard]] static PixelRect Intersect(const PixelRect& a, const PixelRect& b) noexcept;
    // The pixels of `target` that a camera viewport (fractions, origin bottom left) covers.
    [[nodiscard]] static PixelRect ViewportPixels(const Rect& viewport, int width, int height);

    // Clears `target` by camera `index`'s flags inside its viewport, then draws the meshes of
    // `list` that camera sees. Meshes the resolver does not find are skipped. Only the pixels
    // inside `clip` are touched (when given), so that several rasterizers can share a target,
    // one band each, and every pixel comes out as a single rasterizer would draw it.
    void DrawCamera(const DrawList& list, int index, RasterTarget& target,
                    const MeshResolver& meshes, const TextureResolver& textures,
                    const PixelRect* clip = nullptr);

    // The part of DrawCamera that does not depend on the pixels drawn: camera `index`'s meshes
    // made ready for a `width` x `height` target. Counts submitted and drawn triangles.
    void PrepareCamera(const DrawList& list, int index, int width, int height,
                       const MeshResolver& meshes, const TextureResolver& textures, Prepared& out);
    // The rest: clears by the camera's flags and fills what `prepared` holds, inside `clip` when
    // given. Counts the pixels written.
    void DrawPrepared(const Prepared& prepared, RasterTarget& target,
                      const PixelRect* clip = nullptr);

    // Draws one mesh placed by `world` and seen through `viewProjection` inside `viewport`;
    // `blend` mixes it into what is there without writing depth.
    void DrawMesh(RasterTarget& target, const PixelRect& viewport, const Mesh& mesh,
                  const glm::mat4& world, const glm::mat4& viewProjection, Color tint,
                  const Texture* texture, const SceneLight& light, bool blend,
                  const PixelRect* clip = nullptr);

    [[nodiscard]] const RasterStats& Stats() const noexcept { return stats_; }
    void ResetStats() noexcept { stats_ = {}; }

  private:
    struct ClipVertex {
        glm::vec4 clip;
        glm::vec4 color;
        glm::vec2 uv;
    };
    struct TriangleSetup {
        RasterTarget* target;
        PixelRect viewport;  // where normalised device coordinates map to
        PixelRect clip;      // the pixels that may be written
        const Texture* texture;
        bool blend;
        bool doubleSided;
        bool flipWinding;
    };

    // Appends one mesh's triangles to `out` as a batch of its own.
    void PrepareMesh(Prepared& out, const PixelRect& viewport, const Mesh& mesh,
                     const glm::mat4& world, const glm::mat4& viewProjection, Color tint,
                     const Texture* texture, const SceneLight& light, bool blend);
    void PrepareClipped(Prepared& out, const Prepared::Batch& batch, const ClipVertex& a,
                        const ClipVertex& b, const ClipVertex& c);
    void AddTriangle(Prepared& out, const Prepared::Batch& batch, const ScreenVertex& a,
                     const ScreenVertex& b, const ScreenVertex& c);
    void Rasterize(const TriangleSetup& setup, ScreenVertex a, ScreenVertex b, ScreenVertex c);
    // Fills the prepared triangles without clearing.
    void Fill(const Prepared& prepared, RasterTarget& target, const PixelRect* clip);

    RasterStats stats_;
    std::vector<glm::vec4> clipPositions_;
    std::vector<glm::vec4> litColors_;
    std::vector<ClipVertex> polygon_;
    std::vector<ClipVertex> polygonScratch_;
    Prepared scratch_;    // for DrawCamera and DrawMesh
    PixelRect viewport_;  // of the mesh being prepared
};

}  // namespace engine
