/*
 * Turns image components into quads for the renderer's draw list. BaseItem fills in what the
 * graphics share from the draw context, and each Populate adds its picture and appends at most one
 * item. Image fits the aspect first and cuts for the fill afterwards, so the cut applies to the
 * fitted rectangle.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

namespace {

UiItem BaseItem(const Graphic& g, const UiDrawContext& ctx) {
    UiItem item;
    item.kind = UiItemKind::Quad;
    item.rect = ctx.rect;
    item.color = g.DrawColor(ctx.alpha);
    item.clipped = ctx.clipped;
    item.clip = ctx.clip;
    item.source = &g.Owner();
    return item;
}

// Shrinks `r` to `aspect` (width / height) around the pivot.
Rect FitAspect(const Rect& r, float aspect, glm::vec2 pivot) {
    if (aspect <= 0 || r.width <= 0 || r.height <= 0) return r;
    Rect out = r;
    if (r.width / r.height > aspect) {
        // A 200 x 100 rectangle at aspect 1 becomes 100 wide; with pivot x 0.5 it moves right by
        // 50 and stays centred.
        out.width = r.height * aspect;
        out.x = r.x + (r.width - out.width) * pivot.x;
    } else {
        out.height = r.width / aspect;
        out.y = r.y + (r.height - out.height) * pivot.y;
    }
    return out;
}

}  // namespace

glm::vec2 Image::NativeSize() const noexcept {
    if (spriteSize.x > 0 && spriteSize.y > 0) return spriteSize;
    if (sprite.empty() && texture && texture->width > 0 && texture->height > 0)
        return {static_cast<float>(texture->width), static_cast<float>(texture->height)};
    // Zero means no known size; Populate then leaves the rectangle unfitted.
    return {0, 0};
}

void Image::Populate(const UiDrawContext& ctx, std::vector<UiItem>& out) const {
    UiItem item = BaseItem(*this, ctx);
    item.sprite = ActiveSprite();
    if (item.sprite.empty()) item.texture = texture;
    if (preserveAspect) {
        const glm::vec2 native = NativeSize();
        if (native.y > 0) item.rect = FitAspect(item.rect, native.x / native.y, ctx.pivot);
    }
    if (type == ImageType::Filled) {
        const float amount = std::clamp(fillAmount, 0.0f, 1.0f);
        // An empty fill adds no item at all.
        if (amount <= 0) return;
        item.fill = fillMethod;
        item.fillAmount = amount;
        item.fillClockwise = fillClockwise;
        // Horizontal and vertical fills are cut here, rectangle and uv by the same fraction, so
        // the picture is cropped and not squeezed. At width 100 and amount 0.25 the cut is 75;
        // origin 1 shifts x by 75 and keeps the right quarter. Other methods leave the geometry
        // whole and pass on just the fill fields.
        if (fillMethod == FillMethod::Horizontal) {
            const float cut = item.rect.width * (1 - amount);
            const float uvCut = item.uv.width * (1 - amount);
            if (fillOrigin == 1) {
                item.rect.x += cut;
                item.uv.x += uvCut;
            }
            item.rect.width -= cut;
            item.uv.width -= uvCut;
        } else if (fillMethod == FillMethod::Vertical) {
            const float cut = item.rect.height * (1 - amount);
            const float uvCut = item.uv.height * (1 - amount);
            if (fillOrigin == 1) {
                item.rect.y += cut;
                item.uv.y += uvCut;
            }
            item.rect.height -= cut;
            item.uv.height -= uvCut;
        }
    }
    out.push_back(std::move(item));
}

void RawImage::Populate(const UiDrawContext& ctx, std::vector<UiItem>& out) const {
    UiItem item = BaseItem(*this, ctx);
    item.texture = texture;
    item.uv = uvRect;
    out.push_back(std::move(item));
}

}  // namespace engine
