/*
 * Draws a DrawList in software: worker threads rasterize the cameras' meshes into RGBA buffers,
 * and SDL's software renderer draws the UI items. Without retained UI the scene is copied to the
 * surface and the items go over it. With it the items live in a layer of their own, which is
 * redrawn only when needed and then combined with the scene into a separate frame. Render fits the
 * surfaces to the list, resolves names, draws, and remembers what it drew so that the next call
 * can skip unchanged work. SDL textures are cached, stamped with the frame counter at each use,
 * and must be destroyed before the SDL renderer.
 */
#include "engine/render/sdl/SdlRenderer.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/core/Engine.h"
#include "engine/render/MeshLibrary.h"
#include "engine/render/PngFile.h"
#include "engine/render/RenderHost.h"
#include "engine/render/TextureLibrary.h"
#include "engine/render/sdl/TtfFonts.h"
#include "engine/ui/FontMetrics.h"
#include "engine/ui/Screen.h"
#include "engine/ui/TextLayout.h"

namespace engine {

namespace {

constexpr float Pi = 3.14159265358979f;
// Cached pictures and texts not drawn for this many frames are released.
constexpr std::int64_t KeepFrames = 120;
// Render targets stay longer than the other caches, because their entry holds what a camera drew:
// once dropped, the picture is missing until a camera draws it again.
constexpr std::int64_t KeepTargetFrames = 600;

// Adding a half before the cast rounds to the nearest step, so 0.5 gives 128. Alphas below about
// 0.002 give 0, which the drawing code treats as invisible.
Uint8 ToByte(float v) noexcept {
    return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The pixels whose centres lie inside `r` (origin bottom left) as an SDL rectangle (origin top
// left), so drawing covers exactly what the UI's hit test accepts.
SDL_Rect ToPixels(const Rect& r, int screenHeight) noexcept {
    // Each edge becomes the first pixel whose centre is at or past it, so rectangles that share an
    // edge neither overlap nor leave a gap. From x 10.4 to 15.4 this gives 10 and 15, the five
    // pixels 10 to 14.
    const int x0 = static_cast<int>(std::ceil(r.x - 0.5f));
    const int x1 = static_cast<int>(std::ceil(r.XMax() - 0.5f));
    const int y0 = static_cast<int>(std::ceil(r.y - 0.5f));
    const int y1 = static_cast<int>(std::ceil(r.YMax() - 0.5f));
    // The upper edge y1 becomes the top row: on a screen 600 high, y 0 to 10 is row 590 with
    // height 10. Negative sizes become 0, which Empty catches.
    return {x0, screenHeight - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool Empty(const SDL_Rect& r) noexcept {
    return r.w <= 0 || r.h <= 0;
}

// SDL is handed a bare pointer and reads height rows of width * 4 bytes from it, so a picture with
// fewer bytes must not get that far.
bool PixelsUsable(const Texture& t) noexcept {
    return t.width > 0 && t.height > 0 &&
           t.pixels.size() ==
               static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4;
}

// A camera whose target texture is not a render target counts as drawing to the screen, the same
// rule RasterizeCameras sorts by.
bool DrawsToScreen(const DrawList& list) {
    return std::any_of(list.cameras.begin(), list.cameras.end(), [](const CameraView& c) {
        return !c.targetTexture || !c.targetTexture->IsRenderTarget();
    });
}

}  // namespace

// There is one rasterizer for each worker, so threads never share one while filling. The pool must
// be constructed before its count is read here.
SdlRenderer::SdlRenderer(Engine& engine, SdlRendererOptions options)
    : engine_(&engine),
      options_(options),
      workers_(options.threads),
      rasterizers_(static_cast<std::size_t>(workers_.Count())) {}

// The screen size and font metrics are handed to the engine last, so a failed Create leaves both
// as they were. Attaching the result to the RenderHost is left to the caller.
std::unique_ptr<SdlRenderer> SdlRenderer::Create(Engine& engine, int width, int height,
                                                 std::string& error, SdlRendererOptions options) {
    std::unique_ptr<SdlRenderer> r(new SdlRenderer(engine, options));
    r->fonts_ = TtfFonts::Load(error);
    if (!r->fonts_) return nullptr;
    r->metrics_ = std::make_shared<TtfFontMetrics>(r->fonts_);
    if (!r->Resize(width, height)) {
        error = r->lastError_;
        return nullptr;
    }
    Screen::Of(engine).SetSize(r->width_, r->height_);
    FontMetricsHost::Of(engine).SetMetrics(r->metrics_);
    return r;
}

// The engine has to outlive the renderer. The host and the metrics are reset only if they still
// point here, since another renderer may have taken over. After that the order is textures,
// renderer, surfaces, each depending on the next.
SdlRenderer::~SdlRenderer() {
    RenderHost& host = RenderHost::Of(*engine_);
    if (host.Renderer() == this) host.SetRenderer(nullptr);
    FontMetricsHost& metrics = FontMetricsHost::Of(*engine_);
    if (&metrics.Metrics() == metrics_.get()) metrics.SetMetrics(nullptr);
    ReleaseTextures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    FreeSurfaces();
}

// Without retained UI both pointers name the same surface, which must be freed once.
void SdlRenderer::FreeSurfaces() {
    if (frame_ && frame_ != surface_) SDL_FreeSurface(frame_);
    if (surface_) SDL_FreeSurface(surface_);
    frame_ = surface_ = nullptr;
}

// Has to run while renderer_ is alive: destroying an SDL renderer also frees its textures, which
// would leave the pointers in these caches dangling.
void SdlRenderer::ReleaseTextures() {
    for (auto& [key, e] : textures_) SDL_DestroyTexture(e.texture);
    for (auto& [key, e] : targets_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    for (auto& [key, e] : texts_) SDL_DestroyTexture(e.texture);
    textures_.clear();
    // This drops the cameras' rasters too, so a target is missing until it is drawn again.
    targets_.clear();
    texts_.clear();
    for (auto& [key, e] : scaled_) SDL_DestroyTexture(e.texture);
    scaled_.clear();
    if (screenTexture_) SDL_DestroyTexture(screenTexture_);
    screenTexture_ = nullptr;
}

// Makes the surfaces and the renderer anew for another size and does nothing for the same one.
// Sizes below 1 are raised to 1.
bool SdlRenderer::Resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (surface_ && width == width_ && height == height_) return true;
    // Textures belong to the renderer, which belongs to the surface: all go together.
    ReleaseTextures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    FreeSurfaces();
    renderer_ = nullptr;
    // The new surfaces are blank, so neither the UI layer nor the last frame may be taken as still
    // drawn.
    haveLayer_ = haveLastFrame_ = false;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    // With retained UI, surface_ holds the UI layer alone and frame_ the finished picture.
    // Otherwise the two are one surface and SDL draws right into the result.
    frame_ = options_.retainedUi
                 ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)
                 : surface_;
    if (!surface_ || !frame_) {
        lastError_ = std::string("SDL: cannot make a surface: ") + SDL_GetError();
        return false;
    }
    // Presenting copies the frame as it is.
    SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        lastError_ = std::string("SDL: cannot make a renderer: ") + SDL_GetError();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void SdlRenderer::Render(const DrawList& list) {
    const int w = list.screenWidth > 0 ? list.screenWidth : width_;
    const int h = list.screenHeight > 0 ? list.screenHeight : height_;
    if (!Resize(w, h)) return;
    ++frames_;
    // The versions are checked apart from the lists: both lists may point to the same Texture, so
    // comparing them cannot show that its pixels were rewritten. A skipped frame still counts in
    // frames_.
    if (options_.skipUnchangedFrames && haveLastFrame_ && !VersionsChanged() &&
        SameFrame(list, lastFrame_)) {
        ++framesSkipped_;
        lastChanged_ = false;
        changedArea_ = {};
        return;
    }
    lastChanged_ = true;
    // Taken as the whole frame at first; DrawRetained narrows it.
    changedArea_ = {0, 0, width_, height_};
    stats_ = {};
    for (MeshRasterizer& r : rasterizers_) r.ResetStats();
    ResolveScene(list);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (options_.retainedUi) {
        DrawRetained(list);
    } else {
        DrawScene(list);
        for (const UiItem& item : list.ui) DrawItem(item);
        SDL_RenderSetClipRect(renderer_, nullptr);
        // SDL queues drawing commands, so the surface holds the frame only after the flush.
        SDL_RenderFlush(renderer_);
    }
    for (const MeshRasterizer& r : rasterizers_) {
        stats_.trianglesSubmitted += r.Stats().trianglesSubmitted;
        stats_.trianglesDrawn += r.Stats().trianglesDrawn;
        stats_.pixelsWritten += r.Stats().pixelsWritten;
    }
    // ChangedRows relies on this copy as well: when frames are not compared, it is never kept and
    // every row counts as changed.
    if (options_.skipUnchangedFrames) {
        lastFrame_ = list;
        haveLastFrame_ = true;
    }
    RememberVersions(list);
    // Runs after drawing, when everything used in this frame already bears its number and is not
    // taken for stale.
    if (frames_ % 60 == 0) Evict();
}

void SdlRenderer::ResolveScene(const DrawList& list) {
    // Looked up here, once, so that the band threads only read.
    const MeshLibrary& meshes = MeshLibrary::Of(*engine_);
    const TextureLibrary& pictures = TextureLibrary::Of(*engine_);
    resolvedMeshes_.clear();
    resolvedTextures_.clear();
    // Both vectors get one entry for each mesh item, null ones included, so that index i means the
    // same item here, in RasterizeCameras and in RowsOf.
    for (const MeshItem& item : list.meshes) {
        const Mesh* mesh = meshes.Resolve(item);
        if (!mesh && !item.mesh.empty()) WarnOnce("renderer: no mesh \"" + item.mesh + "\"");
        resolvedMeshes_.push_back(mesh);
        const Texture* t = item.textureRef.get();
        if (!t && !item.texture.empty()) {
            // Find may wait for a picture still being made. Only a raw pointer is kept, so the
            // library's entry has to stay in place until the frame is drawn.
            t = pictures.Find(item.texture).get();
            if (!t) WarnOnce("renderer: no texture \"" + item.texture + "\"");
        }
        resolvedTextures_.push_back(t);
    }
}

// Draws either the cameras with a render target or those on the screen, as `targets` says;
// `screenClip` matters only for the latter. Slots in `rasters` follow the list's camera indices,
// and a null slot marks a camera that belongs to the other pass.
void SdlRenderer::RasterizeCameras(const DrawList& list, bool targets,
                                   const PixelRect& screenClip) {
    // Each target's entry is made here, on this thread, before the bands share it.
    std::vector<RasterTarget*> rasters(list.cameras.size(), nullptr);
    bool any = false;
    for (std::size_t i = 0; i < list.cameras.size(); ++i) {
        const CameraView& camera = list.cameras[i];
        const bool toTarget = camera.targetTexture && camera.targetTexture->IsRenderTarget();
        if (toTarget != targets) continue;
        if (!toTarget) {
            rasters[i] = &screenRaster_;
            any = true;
            continue;
        }
        TargetEntry& entry = targets_[camera.targetTexture->renderTarget];
        // Must be read before Resize changes the size. Only a raster of a new size is cleared
        // here; for the others, clearing is left to the cameras.
        const bool fresh = entry.raster.width != camera.targetTexture->width ||
                           entry.raster.height != camera.targetTexture->height;
        entry.raster.Resize(camera.targetTexture->width, camera.targetTexture->height);
        if (fresh) entry.raster.ClearColor(Color::Clear(), entry.raster.Bounds());
        entry.dirty = true;
        entry.lastUsed = frames_;
        rasters[i] = &entry.raster;
        any = true;
    }
    if (!any) return;
    const MeshItem* first = list.meshes.data();
    // The index comes from the item's address, so the resolvers work only for references into
    // list.meshes, never for copies.
    auto resolveMesh = [&](const MeshItem& item) {
        return resolvedMeshes_[static_cast<std::size_t>(&item - first)];
    };
    auto resolveTexture = [&](const MeshItem& item) {
        return resolvedTextures_[static_cast<std::size_t>(&item - first)];
    };
    const MeshRasterizer::MeshResolver meshResolver = resolveMesh;
    const MeshRasterizer::TextureResolver textureResolver = resolveTexture;
    // More bands than threads, so that a thread the system holds back delays little; small
    // work stays on this thread, where waking others would cost more than it saves.
    std::size_t pixels = 0;
    for (const RasterTarget* r : rasters)
        if (r)
            pixels += r == &screenRaster_ ? static_cast<std::size_t>(screenClip.width) *
                                                static_cast<std::size_t>(screenClip.height)
                                          : static_cast<std::size_t>(r->width) *
                                                static_cast<std::size_t>(r->height);
    // With 4 workers and enough pixels there are 8 bands. A single worker, or less than
    // spreadPixels of work, gives one band.
    const int bands =
        workers_.Count() == 1 || pixels < options_.spreadPixels ? 1 : workers_.Count() * 2;
    // Meshes are transformed, lit and clipped once per camera here; the bands only fill.
    prepared_.resize(rasters.size());
    for (std::size_t i = 0; i < rasters.size(); ++i)
        if (rasters[i])
            rasterizers_.front().PrepareCamera(list, static_cast<int>(i), rasters[i]->width,
                                               rasters[i]->height, meshResolver, textureResolver,
                                               prepared_[i]);
    // The band chooses the rows and the worker chooses the rasterizer. Bands of one raster never
    // share a row, so they need no lock. The lambda borrows locals of this call, so all bands must
    // be done when Run returns.
    workers_.Run(bands, [&](int band, int worker) {
        MeshRasterizer& rasterizer = rasterizers_[static_cast<std::size_t>(worker)];
        // Each band goes through the cameras in list order, so where two share a raster the later
        // one draws over the earlier.
        for (std::size_t i = 0; i < rasters.size(); ++i) {
            RasterTarget* raster = rasters[i];
            if (!raster) continue;
            PixelRect area = raster == &screenRaster_ ? screenClip : raster->Bounds();
            // Multiplying before dividing spreads the remainder without losing or repeating a row:
            // 10 rows in 4 bands give 0-2, 2-5, 5-7 and 7-10, each without its end. With fewer
            // rows than bands some come out empty and are skipped.
            const int y0 = area.y + area.height * band / bands;
            const int y1 = area.y + area.height * (band + 1) / bands;
            area.y = y0;
            area.height = y1 - y0;
            if (area.height <= 0 || area.width <= 0) continue;
            rasterizer.DrawPrepared(prepared_[i], *raster, &area);
        }
    });
}

// The direct path. Render targets are drawn and uploaded first, since UI items drawn after the
// scene may show them; then the screen's cameras fill the whole surface.
void SdlRenderer::DrawScene(const DrawList& list) {
    RasterizeCameras(list, true, {});
    UploadTargets();
    if (!DrawsToScreen(list)) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        return;
    }
    screenRaster_.Resize(width_, height_);
    screenRaster_.ClearColor(Color::Black(), screenRaster_.Bounds());
    RasterizeCameras(list, false, screenRaster_.Bounds());
    // Needs no size check: Resize releases this texture whenever the surface changes size.
    if (!screenTexture_) {
        screenTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STREAMING, width_, height_);
        // Without blending the scene replaces whatever the last frame left on the surface.
        if (screenTexture_) SDL_SetTextureBlendMode(screenTexture_, SDL_BLENDMODE_NONE);
    }
    if (!screenTexture_) return;
    SDL_UpdateTexture(screenTexture_, nullptr, screenRaster_.rgba.data(), width_ * 4);
    SDL_RenderCopy(renderer_, screenTexture_, nullptr, nullptr);
}

// The retained path. It redraws the UI layer if needed, rasterizes the scene in the rows that
// changed and can be seen, and composites that area into frame_. The layer comes before the scene
// because its transparent parts decide how much scene is needed.
void SdlRenderer::DrawRetained(const DrawList& list) {
    // Render textures first: the UI may show them.
    RasterizeCameras(list, true, {});
    UploadTargets();
    const bool showsTarget = std::any_of(list.ui.begin(), list.ui.end(), [](const UiItem& i) {
        return i.texture && i.texture->IsRenderTarget();
    });
    // An item that shows a render target looks the same from frame to frame while the target's
    // pixels change, so it forces a redraw. The item by item comparison comes last and runs only
    // when no other reason was found.
    const bool redraw =
        !haveLayer_ || showsTarget || VersionsChanged() || !SameUi(list.ui, layerItems_);
    if (redraw) RedrawUiLayer(list);

    // The scene only where the layer lets it show, and only in the rows where it has changed
    // (whole rows, so every pixel is drawn as in a full frame); with no camera on the screen
    // it is black.
    screenRaster_.Resize(width_, height_);
    PixelRect area = MeshRasterizer::Intersect(sceneArea_, screenRaster_.Bounds());
    const bool sceneDrawn = DrawsToScreen(list);
    // A redrawn layer may uncover scene pixels that were not rasterized while hidden, so all rows
    // then count as changed. The same holds when the screen gains its first camera or loses its
    // last.
    const auto [row0, row1] = ChangedRows(list, redraw || sceneDrawn != lastSceneDrawn_);
    lastSceneDrawn_ = sceneDrawn;
    // A visible area of rows 100 to 500 and changed rows 450 to 600 leave 450 to 500. If nothing
    // changed, the start lies below the end and the height becomes 0.
    const int top = std::max(area.y, row0), bottom = std::min(area.y + area.height, row1);
    area.y = top;
    area.height = std::max(0, bottom - top);
    if (sceneDrawn && area.width > 0 && area.height > 0) {
        // Black where no camera clears; the usual first camera clears the whole screen itself.
        const auto firstOnScreen =
            std::find_if(list.cameras.begin(), list.cameras.end(), [](const CameraView& c) {
                return !c.targetTexture || !c.targetTexture->IsRenderTarget();
            });
        // The iterator can be followed because sceneDrawn says that such a camera exists. A camera
        // that clears only depth would leave old colours behind.
        const bool coversAll = !firstOnScreen->clearDepthOnly &&
                               MeshRasterizer::ViewportPixels(firstOnScreen->viewport, width_,
                                                              height_) == screenRaster_.Bounds();
        if (!coversAll) screenRaster_.ClearColor(Color::Black(), area);
        RasterizeCameras(list, false, area);
    }
    // A redraw may have changed opaque parts of the layer too, so the whole frame is composited.
    // Otherwise the area may be empty, and then frame_ stays as it is.
    changedArea_ = redraw ? PixelRect{0, 0, width_, height_} : area;
    Composite(changedArea_, sceneDrawn, redraw);
}

// Gives the screen rows a mesh item can touch, the end not included; {0, 0} means none. Items of
// cameras with a render target count as none, since those targets are drawn in full every time.
std::pair<int, int> SdlRenderer::RowsOf(const DrawList& list, std::size_t i) const {
    const MeshItem& item = list.meshes[i];
    const Mesh* mesh = resolvedMeshes_[i];
    if (!mesh || mesh->positions.empty() || item.camera < 0 ||
        item.camera >= static_cast<int>(list.cameras.size()))
        return {0, 0};
    const CameraView& camera = list.cameras[static_cast<std::size_t>(item.camera)];
    if (camera.targetTexture && camera.targetTexture->IsRenderTarget()) return {0, 0};
    const PixelRect viewport = MeshRasterizer::ViewportPixels(camera.viewport, width_, height_);
    glm::vec3 lo = mesh->positions.front(), hi = lo;
    for (const glm::vec3& p : mesh->positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Every triangle lies inside the projection of the mesh's box, while all of it is in
    // front of the camera.
    const glm::mat4 mvp = camera.projection * camera.view * item.world;
    float first = 1e30f, last = -1e30f;
    // The bits of k choose the corner: k = 5 takes the high x, the low y and the high z.
    for (int k = 0; k < 8; ++k) {
        const glm::vec4 clip =
            mvp * glm::vec4(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z, 1);
        // At or behind the camera's plane the division by w gives no usable position, so the whole
        // viewport is assumed.
        if (clip.w <= 1e-4f) return {viewport.y, viewport.y + viewport.height};
        // Clip y / w runs from 1 at the top to -1 at the bottom. In a viewport of 600 rows
        // starting at 0, a value of 0.5 lands on row 150.
        const float y = static_cast<float>(viewport.y) +
                        (0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(viewport.height);
        first = std::min(first, y);
        last = std::max(last, y);
    }
    // Two spare rows on each side make up for rounding: 150.4 to 200.2 becomes 148 to 203. A box
    // outside the viewport ends with r0 not below r1 and yields {0, 0}.
    const int r0 = std::max(viewport.y, static_cast<int>(std::floor(first)) - 2);
    const int r1 = std::min(viewport.y + viewport.height, static_cast<int>(std::ceil(last)) + 2);
    return r0 < r1 ? std::pair{r0, r1} : std::pair{0, 0};
}

// Compares mesh items with those of the last frame by position and returns one span of rows
// covering all changes. If the number of items, the view or a texture version differs, positions
// cannot be trusted to match and the whole height is returned.
std::pair<int, int> SdlRenderer::ChangedRows(const DrawList& list, bool all) {
    const std::size_t n = list.meshes.size();
    all = all || !haveLastFrame_ || itemRows_.size() != n || lastFrame_.meshes.size() != n ||
          VersionsChanged() || !SameView(list, lastFrame_);
    // Starts inside out, so the first range added sets both ends, and with no change the span
    // stays empty.
    std::pair<int, int> changed{height_, 0};
    auto add = [&](std::pair<int, int> rows) {
        if (rows.first >= rows.second) return;
        changed.first = std::min(changed.first, rows.first);
        changed.second = std::max(changed.second, rows.second);
    };
    std::vector<std::pair<int, int>> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!all && SameLook(list.meshes[i], lastFrame_.meshes[i])) {
            // An unchanged item keeps its known rows, which saves RowsOf's walk over all its
            // vertices.
            rows[i] = itemRows_[i];
            continue;
        }
        rows[i] = RowsOf(list, i);
        // Where it was, and where it is now.
        if (!all) {
            // The old rows are needed to wipe the item where it was. Moving from rows 10-20 to
            // 50-60 gives 10-60, the rows between included.
            add(itemRows_[i]);
            add(rows[i]);
        }
    }
    // Stored even when everything changed, so that the next frame has rows to compare with.
    itemRows_ = std::move(rows);
    if (all) return {0, height_};
    return changed;
}

// Draws all UI items into an empty layer, then scans its alpha to learn where the scene can show
// through. DrawRetained and Composite rely on the results, seeThrough_ and sceneArea_, until the
// next redraw.
void SdlRenderer::RedrawUiLayer(const DrawList& list) {
    ++uiRedraws_;
    // The software renderer leaves its last clip on the surface (a clip reset is only applied
    // with the next drawing); the whole layer is cleared.
    SDL_SetClipRect(surface_, nullptr);
    SDL_FillRect(surface_, nullptr, 0);
    for (const UiItem& item : list.ui) DrawItem(item);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The scan below reads the surface directly, so queued drawing has to be finished first.
    SDL_RenderFlush(renderer_);
    layerItems_ = list.ui;
    haveLayer_ = true;

    // Where the layer is not opaque, the scene shows.
    seeThrough_.assign(static_cast<std::size_t>(height_), {0, 0});
    // These start inside out; a bottom still at -1 after the scan means that the layer is opaque
    // everywhere.
    int top = height_, bottom = -1, left = width_, right = 0;
    for (int y = 0; y < height_; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface_->pitch);
        // The top byte is alpha. The row's span runs from its first pixel that is not opaque to
        // just past its last: 8 pixels with 0-2 and 6-7 opaque give {3, 6}. Opaque pixels may
        // still lie inside the span.
        int x0 = 0;
        while (x0 < width_ && (row[x0] >> 24) == 255) ++x0;
        // An opaque row keeps the span {0, 0} it was given above.
        if (x0 == width_) continue;
        int x1 = width_;
        while (x1 > x0 && (row[x1 - 1] >> 24) == 255) --x1;
        seeThrough_[static_cast<std::size_t>(y)] = {x0, x1};
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    // The box around all spans. `bottom` is the last row itself, hence the + 1, while `right` is
    // already one past the end.
    sceneArea_ = bottom < 0 ? PixelRect{} : PixelRect{left, top, right - left, bottom - top + 1};
}

void SdlRenderer::Composite(const PixelRect& area, bool sceneDrawn, bool whole) {
    // The layer holds colours already multiplied by their alpha (it starts transparent black
    // and every item blends over it), so the frame is layer + scene x (1 - layer alpha). Where
    // the layer is opaque the frame only changes with the layer.
    auto div255 = [](Uint32 v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
    const bool spread =
        static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) >=
        options_.spreadPixels;
    // 100 rows in parallel make 4 tasks of 32, 32, 32 and 4 rows. For an empty area the minimum of
    // 1 avoids a division by zero, and there are then no tasks.
    const int rowsPerTask = spread ? 32 : std::max(1, area.height);
    const int tasks = (area.height + rowsPerTask - 1) / rowsPerTask;
    workers_.Run(tasks, [&](int task, int) {
        const int y0 = area.y + task * rowsPerTask;
        const int y1 = std::min(area.y + area.height, y0 + rowsPerTask);
        for (int y = y0; y < y1; ++y) {
            const auto* layer =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) +
                                                static_cast<std::ptrdiff_t>(y) * surface_->pitch);
            auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(frame_->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * frame_->pitch);
            int x0 = area.x, x1 = area.x + area.width;
            // If the layer was not redrawn, pixels outside the row's span are opaque and already
            // right in frame_.
            if (!whole) {
                const auto [s0, s1] = seeThrough_[static_cast<std::size_t>(y)];
                x0 = std::max(x0, s0);
                x1 = std::min(x1, s1);
            }
            const std::uint8_t* scene =
                sceneDrawn
                    ? &screenRaster_
                           .rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 4]
                    : nullptr;
            for (int x = x0; x < x1; ++x) {
                const Uint32 l = layer[x];
                const Uint32 la = l >> 24;
                if (la == 255) {
                    out[x] = l;
                    continue;
                }
                // With no camera on the screen, opaque black stands in for the scene.
                Uint32 sr = 0, sg = 0, sb = 0, sa = 255;
                if (scene) {
                    const std::uint8_t* px = scene + static_cast<std::size_t>(x) * 4;
                    sr = px[0];
                    sg = px[1];
                    sb = px[2];
                    sa = px[3];
                }
                // Nothing of the UI here: the scene's RGBA bytes are only packed into the
                // surface's ARGB order.
                if (la == 0) {
                    out[x] = (sa << 24) | (sr << 16) | (sg << 8) | sb;
                    continue;
                }
                const Uint32 keep = 255 - la;
                // div255 divides by 255 with rounding, using shifts. With layer alpha 128 and red
                // 100 over scene red 128, keep is 127, 128 * 127 / 255 rounds to 64, and the
                // result is 164.
                const Uint32 r = ((l >> 16) & 255) + div255(sr * keep);
                const Uint32 g = ((l >> 8) & 255) + div255(sg * keep);
                const Uint32 b = (l & 255) + div255(sb * keep);
                const Uint32 a = la + div255(sa * keep);
                // A sum above 255 would spill into the neighbouring channel, so each is capped
                // before packing.
                out[x] = (std::min(a, 255u) << 24) | (std::min(r, 255u) << 16) |
                         (std::min(g, 255u) << 8) | std::min(b, 255u);
            }
        }
    });
}

// Copies the rasters drawn since the last upload into SDL textures and makes a texture anew when
// its raster has changed size. If that fails the texture stays null, and DrawItem leaves out items
// showing it.
void SdlRenderer::UploadTargets() {
    for (auto& [id, entry] : targets_) {
        if (!entry.dirty) continue;
        entry.dirty = false;
        const RasterTarget& r = entry.raster;
        if (entry.texture) {
            int tw = 0, th = 0;
            SDL_QueryTexture(entry.texture, nullptr, nullptr, &tw, &th);
            if (tw != r.width || th != r.height) {
                SDL_DestroyTexture(entry.texture);
                entry.texture = nullptr;
            }
        }
        if (!entry.texture) {
            entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                              SDL_TEXTUREACCESS_STREAMING, r.width, r.height);
            if (!entry.texture) continue;
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
        }
        SDL_UpdateTexture(entry.texture, nullptr, r.rgba.data(), r.width * 4);
    }
}

// Finds or makes the SDL texture of a picture: render targets by their id, others by address. The
// caches own the result, and an eviction, a resize or a new version of the picture destroys it, so
// callers must not keep it beyond the current drawing.
SDL_Texture* SdlRenderer::TextureFor(const std::shared_ptr<const Texture>& texture) {
    if (!texture) return nullptr;
    if (texture->IsRenderTarget()) {
        const auto it = targets_.find(texture->renderTarget);
        if (it == targets_.end()) return nullptr;  // no camera has drawn it yet
        it->second.lastUsed = frames_;
        return it->second.texture;
    }
    auto it = textures_.find(texture.get());
    // A picture freed and another made at the same address is a different picture; a picture
    // whose pixels have changed is uploaded again.
    if (it != textures_.end() &&
        (it->second.owner.lock() != texture || it->second.version != texture->version)) {
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
        it = textures_.end();
    }
    if (it == textures_.end()) {
        if (!PixelsUsable(*texture)) {
            WarnOnce("renderer: picture \"" + texture->name + "\" has no pixels of its size");
            return nullptr;
        }
        SDL_Texture* made =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              texture->width, texture->height);
        if (!made) return nullptr;
        SDL_UpdateTexture(made, nullptr, texture->pixels.data(), texture->width * 4);
        SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
        it =
            textures_.emplace(texture.get(), TextureEntry{texture, made, frames_, texture->version})
                .first;
    }
    it->second.lastUsed = frames_;
    return it->second.texture;
}

// Narrows the clip, drops what cannot be seen, then passes the item on as text, radial fill or
// quad. Look-ups come last because they can wait for a picture, scale it or upload it.
void SdlRenderer::DrawItem(const UiItem& item) {
    SDL_Rect clip{0, 0, width_, height_};
    if (item.clipped) {
        const SDL_Rect own = ToPixels(item.clip, height_);
        if (!SDL_IntersectRect(&clip, &own, &clip)) return;
    }
    // Nothing to draw, or nothing of it on the screen: dropped before any look-up.
    if (ToByte(item.color.a) == 0) return;
    if (Empty(ToPixels(item.rect, height_))) return;
    if (item.kind == UiItemKind::Quad) {
        // Only a test whether any of the quad is visible; the clip itself stays as it was.
        SDL_Rect own = ToPixels(item.rect, height_);
        if (!SDL_IntersectRect(&clip, &own, &own)) return;
    }
    if (item.kind == UiItemKind::Text) {
        // Text stays inside its own rectangle too.
        const SDL_Rect own = ToPixels(item.rect, height_);
        if (!SDL_IntersectRect(&clip, &own, &clip)) return;
        SDL_RenderSetClipRect(renderer_, &clip);
        DrawText(item);
        return;
    }
    SDL_RenderSetClipRect(renderer_, &clip);

    std::shared_ptr<const Texture> picture = item.texture;
    // A sprite name takes precedence over the item's own texture, even when no such sprite is
    // registered.
    if (!item.sprite.empty()) {
        picture = TextureLibrary::Of(*engine_).Find(item.sprite);
        if (!picture)
            WarnOnce("renderer: no sprite \"" + item.sprite + "\"; drawn as a plain quad");
    }
    // Blending a clear picture changes no pixel.
    if (picture && picture->transparent && !picture->IsRenderTarget()) return;
    SDL_Texture* texture = TextureFor(picture);
    if (picture && picture->IsRenderTarget() && !texture) return;  // nothing drawn into it yet
    // A full radial fill covers the whole rectangle, so it is drawn as an ordinary quad.
    if (item.fill == FillMethod::Radial360 && item.fillAmount < 1.0f) {
        DrawRadial(item, texture);
        return;
    }
    DrawQuad(item, texture, picture.get());
}

void SdlRenderer::DrawQuad(const UiItem& item, SDL_Texture* texture, const Texture* picture) {
    const int tw = picture ? picture->width : 0, th = picture ? picture->height : 0;
    const SDL_Rect dst = ToPixels(item.rect, height_);
    if (Empty(dst)) return;
    const Uint8 r = ToByte(item.color.r), g = ToByte(item.color.g), b = ToByte(item.color.b);
    const Uint8 a = ToByte(item.color.a);
    if (a == 0) return;
    if (!texture) {
        // At full alpha, blending would give just the colour itself, so it is written directly.
        SDL_SetRenderDrawBlendMode(renderer_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, r, g, b, a);
        SDL_RenderFillRect(renderer_, &dst);
        return;
    }
    // The uv rectangle has its origin at the picture's bottom left; texture rows run down.
    const float u0 = std::clamp(item.uv.x, 0.0f, 1.0f), u1 = std::clamp(item.uv.XMax(), 0.0f, 1.0f);
    const float v0 = std::clamp(item.uv.y, 0.0f, 1.0f), v1 = std::clamp(item.uv.YMax(), 0.0f, 1.0f);
    const auto fw = static_cast<float>(tw), fh = static_cast<float>(th);
    // v is flipped to count rows from the top. For a 64 x 64 picture, v from 0.5 to 1 gives src.y
    // 0 and height 32, the upper half. The edges are rounded before subtracting, so neighbouring
    // parts of a sheet meet without a gap.
    SDL_Rect src{static_cast<int>(std::lround(u0 * fw)),
                 static_cast<int>(std::lround((1 - v1) * fh)), 0, 0};
    src.w = static_cast<int>(std::lround(u1 * fw)) - src.x;
    src.h = static_cast<int>(std::lround((1 - v0) * fh)) - src.y;
    if (src.w <= 0 || src.h <= 0) return;
    // A picture drawn at another size is scaled once and kept at its on-screen size; drawing
    // it is then a plain copy.
    if (SDL_Texture* sized = ScaledPicture(picture, src, dst.w, dst.h)) {
        // The texture is shared by all items showing this picture at this size, so the tint must
        // be set before each copy.
        SDL_SetTextureColorMod(sized, r, g, b);
        SDL_SetTextureAlphaMod(sized, a);
        SDL_RenderCopy(renderer_, sized, nullptr, &dst);
        return;
    }
    // Reached for a picture at its own size, a render target, or when scaling failed; SDL then
    // stretches it while drawing if it has to.
    SDL_SetTextureColorMod(texture, r, g, b);
    SDL_SetTextureAlphaMod(texture, a);
    SDL_RenderCopy(renderer_, texture, &src, &dst);
}

// Null means that the caller should draw the original. The key holds the version, the source part
// and the size, so a changed picture gets a new copy, and the old one stays until Evict removes
// it.
SDL_Texture* SdlRenderer::ScaledPicture(const Texture* picture, const SDL_Rect& src, int w, int h) {
    if (!picture || picture->IsRenderTarget() || !PixelsUsable(*picture)) return nullptr;
    if (src.w == w && src.h == h) return nullptr;  // drawn at its own size already
    const ScaledKey key{picture, picture->version, src.x, src.y, src.w, src.h, w, h};
    auto it = scaled_.find(key);
    if (it == scaled_.end()) {
        // The pixels as they are, RGBA in memory order, stretched with linear filtering.
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(picture->pixels.data()), picture->width, picture->height, 32,
            picture->width * 4, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Texture* made = nullptr;
        SDL_Rect area = src;
        if (from && to && SDL_SoftStretchLinear(from, &area, to, nullptr) == 0)
            made = SDL_CreateTextureFromSurface(renderer_, to);
        // `from` merely borrows the picture's pixels, so freeing it leaves them alone. `to` can go
        // because the texture has its own copy.
        if (from) SDL_FreeSurface(from);
        if (to) SDL_FreeSurface(to);
        if (!made) return nullptr;
        SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
        it = scaled_.emplace(key, ScaledEntry{TextureOwner(picture), made, frames_}).first;
    }
    it->second.lastUsed = frames_;
    return it->second.texture;
}

// Relies on TextureFor having cached the picture earlier in the same DrawItem. An empty result
// counts as expired, so the scaled copy would go at the next Evict.
std::weak_ptr<const Texture> SdlRenderer::TextureOwner(const Texture* picture) const {
    const auto it = textures_.find(picture);
    return it == textures_.end() ? std::weak_ptr<const Texture>{} : it->second.owner;
}

// Draws the filled part as a fan of triangles around the centre. The rim has a point at the start,
// at the end and at every corner the sweep passes, so the fan follows the rectangle's outline.
void SdlRenderer::DrawRadial(const UiItem& item, SDL_Texture* texture) {
    const float amount = std::clamp(item.fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    const Rect& r = item.rect;
    const glm::vec2 centre = r.Center();
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    if (hw <= 0 || hh <= 0) return;
    // From the bottom, clockwise on screen (decreasing angle with y up) unless told otherwise.
    const float start = -Pi / 2;
    // A clockwise quarter goes from -90 to -180 degrees, bottom to left. For a square it passes
    // the corner at -135 degrees, giving three rim points and two triangles.
    const float sweep = (item.fillClockwise ? -2 * Pi : 2 * Pi) * amount;
    std::vector<float> angles{start, start + sweep};
    const float corner = std::atan2(hh, hw);
    // The sweep can reach a full turn either way from the start, so each corner is tried at four
    // turns. The product is negative only strictly between the two ends, which keeps a corner at
    // an end from being added twice.
    for (int turn = -2; turn <= 1; ++turn) {
        for (const float c : {corner, Pi - corner, Pi + corner, 2 * Pi - corner}) {
            const float a = c + static_cast<float>(turn) * 2 * Pi;
            if ((a - start) * (a - start - sweep) < 0) angles.push_back(a);
        }
    }
    std::sort(angles.begin(), angles.end());
    if (item.fillClockwise) std::reverse(angles.begin(), angles.end());

    const SDL_Color color{ToByte(item.color.r), ToByte(item.color.g), ToByte(item.color.b),
                          ToByte(item.color.a)};
    // The texture coordinate follows the point's place in the rectangle. Both y and v are flipped
    // for SDL, whose origin is at the top left.
    auto vertex = [&](glm::vec2 p) {
        const float fx = (p.x - r.x) / r.width, fy = (p.y - r.y) / r.height;
        const float u = item.uv.x + fx * item.uv.width;
        const float v = item.uv.y + fy * item.uv.height;
        return SDL_Vertex{{p.x, static_cast<float>(height_) - p.y}, color, {u, 1.0f - v}};
    };
    std::vector<SDL_Vertex> vertices{vertex(centre)};
    for (const float a : angles) {
        // The nearer of the vertical and horizontal sides is where the ray leaves. A direction
        // almost parallel to a side gets a huge distance in place of a division by zero: straight
        // down, only hh counts.
        const glm::vec2 d{std::cos(a), std::sin(a)};
        // Where the ray from the centre leaves the rectangle.
        const float t = std::min(std::abs(d.x) > 1e-6f ? hw / std::abs(d.x) : 1e30f,
                                 std::abs(d.y) > 1e-6f ? hh / std::abs(d.y) : 1e30f);
        vertices.push_back(vertex(centre + d * t));
    }
    std::vector<int> indices;
    // Vertex 0 is the centre; three rim points give the triangles 0-1-2 and 0-2-3.
    for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i)
        indices.insert(indices.end(), {0, i, i + 1});
    if (texture) {
        // The vertices carry the tint, so a tint left on this shared texture by DrawQuad has to be
        // undone.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

// Glyphs are rendered in white and tinted when drawn, so one image for each line, size and weight
// serves every colour. On failure it returns null without setting the sizes and caches nothing, so
// the next draw tries again.
SDL_Texture* SdlRenderer::TextTexture(const std::string& line, int pixelSize, bool bold, int& width,
                                      int& height) {
    std::string key = std::to_string(pixelSize) + (bold ? "b" : "r") + '\x1f' + line;
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        TTF_Font* font = fonts_->At(pixelSize, bold);
        if (!font) return nullptr;
        SDL_Surface* glyphs =
            TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (!glyphs) return nullptr;
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, glyphs);
        TextEntry entry{t, glyphs->w, glyphs->h, frames_};
        SDL_FreeSurface(glyphs);
        if (!t) return nullptr;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        it = texts_.emplace(std::move(key), entry).first;
    }
    it->second.lastUsed = frames_;
    width = it->second.width;
    height = it->second.height;
    return it->second.texture;
}

// Breaks the text with the same metrics the UI measures by, places the block by its alignment and
// draws each line as one cached image. DrawItem has already set the clip to the text's rectangle.
void SdlRenderer::DrawText(const UiItem& item) {
    const Uint8 a = ToByte(item.color.a);
    if (a == 0 || item.fontSize <= 0) return;
    const Rect& r = item.rect;
    const auto lines =
        TextLayout::BreakLines(item.text, r.width, item.fontSize, item.bold, item.wrap, *metrics_);
    const float lineHeight = metrics_->LineHeight(item.fontSize);
    // Fonts are opened at whole pixel sizes, so 16.4 is drawn at 16 while lines are still broken
    // and spaced for 16.4.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(item.fontSize)));
    const float block = static_cast<float>(lines.size()) * lineHeight;
    // Three lines of 20 in a height of 100 leave 40; a fraction of 0.5 puts 20 of it above the
    // block. A block taller than its rectangle gives a negative space and is cut by the clip.
    const float offset = (r.height - block) * AnchorFractionFromTop(item.alignment);
    const float fx = AnchorFractionX(item.alignment);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An empty line draws nothing but keeps its height, because positions come from i.
        if (lines[i].empty()) continue;
        int w = 0, h = 0;
        SDL_Texture* t = TextTexture(lines[i], pixelSize, item.bold, w, h);
        if (!t) continue;
        // Line boxes from the top of the block; the glyph image sits centred in its box.
        const float boxTop = r.YMax() - offset - static_cast<float>(i) * lineHeight;
        // y points up here, so moving down subtracts: an image 16 high in a line of 20 starts 2
        // below the top of its box.
        const float imageTop = boxTop - (lineHeight - static_cast<float>(h)) * 0.5f;
        float x = r.x + (r.width - static_cast<float>(w)) * fx;
        int drawWidth = w;
        // Hinting can make a line a little wider at its drawn size than measured; squeeze it
        // rather than cut it.
        if (static_cast<float>(w) > r.width && static_cast<float>(w) <= r.width * 1.08f) {
            // In a rectangle 100 wide, an image of 105 is squeezed to 100; one of 110 keeps its
            // width and is cut by the clip.
            x = r.x;
            drawWidth = static_cast<int>(std::floor(r.width));
        }
        const SDL_Rect dst{static_cast<int>(std::lround(x)),
                           height_ - static_cast<int>(std::lround(imageTop)), drawWidth, h};
        SDL_SetTextureColorMod(t, ToByte(item.color.r), ToByte(item.color.g), ToByte(item.color.b));
        SDL_SetTextureAlphaMod(t, a);
        SDL_RenderCopy(renderer_, t, nullptr, &dst);
    }
}

// Notes the version of each texture drawn directly, for VersionsChanged to compare with later. The
// shared pointers keep those textures alive until the next drawn frame. Pictures found by name are
// not noted.
void SdlRenderer::RememberVersions(const DrawList& list) {
    versions_.clear();
    for (const UiItem& item : list.ui)
        if (item.texture && !item.texture->IsRenderTarget())
            versions_.emplace_back(item.texture, item.texture->version);
    for (const MeshItem& item : list.meshes)
        if (item.textureRef) versions_.emplace_back(item.textureRef, item.textureRef->version);
}

bool SdlRenderer::VersionsChanged() const noexcept {
    return std::any_of(versions_.begin(), versions_.end(),
                       [](const auto& v) { return v.first->version != v.second; });
}

// Destroys cached textures that have gone unused or lost their picture; what is needed again is
// simply made again. If every frame is drawn, a text last used in frame 100 goes at frame 240, the
// first multiple of 60 more than 120 frames later.
void SdlRenderer::Evict() {
    // Scaled copies go with their picture, or when not drawn for a while.
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        // The order of the tests matters: the last one follows the locked pointer, which the two
        // before it have shown to be the living picture of the key.
        const bool stale = frames_ - it->second.lastUsed > KeepFrames ||
                           it->second.owner.expired() ||
                           it->second.owner.lock().get() != it->first.picture ||
                           it->second.owner.lock()->version != it->first.version;
        if (stale) {
            SDL_DestroyTexture(it->second.texture);
            it = scaled_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frames_ - it->second.lastUsed > KeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        // An expired owner is dropped at once, since its address may come to belong to another
        // picture.
        if (frames_ - it->second.lastUsed > KeepFrames || it->second.owner.expired()) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = targets_.begin(); it != targets_.end();) {
        if (frames_ - it->second.lastUsed > KeepTargetFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = targets_.erase(it);
        } else {
            ++it;
        }
    }
}

// The insertion succeeds only for a message not seen before, so a fault repeated every frame is
// logged once in the renderer's life.
void SdlRenderer::WarnOnce(const std::string& message) {
    if (warned_.insert(message).second) engine_->Log().Warning(message);
}

// Gives the finished frame as RGBA bytes in rows from the top, or nothing if there is no frame or
// the conversion fails.
std::vector<std::uint8_t> SdlRenderer::ReadPixels() const {
    std::vector<std::uint8_t> out;
    if (!frame_) return out;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(frame_, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return out;
    out.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    const auto rowBytes = static_cast<std::size_t>(rgba->w) * 4;
    // Copied row by row because a surface's pitch may be larger than its row of pixels, while the
    // result has no padding.
    for (int y = 0; y < rgba->h; ++y)
        std::copy_n(static_cast<const std::uint8_t*>(rgba->pixels) +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch),
                    rowBytes, out.data() + static_cast<std::size_t>(y) * rowBytes);
    SDL_FreeSurface(rgba);
    return out;
}

// Counts x and y from the top left, as SDL does, not from the bottom left as the UI does. Points
// outside the frame give the clear colour.
Color SdlRenderer::PixelAt(int x, int y) const {
    if (!frame_ || x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
    const auto* row = static_cast<const std::uint8_t*>(frame_->pixels) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_->pitch);
    Uint32 p = 0;
    // Copying the four bytes avoids reading them through a pointer of another type; SDL then
    // unpacks them by the surface's format.
    std::copy_n(row + static_cast<std::size_t>(x) * 4, 4, reinterpret_cast<std::uint8_t*>(&p));
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(p, frame_->format, &r, &g, &b, &a);
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

bool SdlRenderer::Screenshot(const std::filesystem::path& path) {
    // The surface exists as soon as the renderer is created, but it holds no picture before the
    // first Render.
    if (frames_ == 0) {
        lastError_ = "no frame has been drawn";
        return false;
    }
    std::vector<std::uint8_t> pixels = ReadPixels();
    // The screen has nothing behind it.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    // A failed write leaves its reason in lastError_.
    return PngFile::Write(path, width_, height_, pixels, lastError_);
}

}  // namespace engine
