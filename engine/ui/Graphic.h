#pragma once
// Visible UI elements: the Graphic base (colour, raycast target), Image (a sprite or texture,
// optionally kept to its aspect or cut by a fill amount) and RawImage (a texture with a uv rect).
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/render/DrawList.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace engine {

// Where a graphic draws this frame.
struct UiDrawContext {
    Rect rect;        // screen pixels
    RectFrame frame;  // the rectangle's frame (scale for font sizes)
    glm::vec2 pivot{0.5f};
    float alpha = 1.0f;  // canvas groups
    bool clipped = false;
    Rect clip;
};

// Base of everything the UI draws.
class Graphic : public Component {
  public:
    Color color = Color::White();
    // Hit by the event system's raycast.
    bool raycastTarget = true;
    // Multiplied into the colour by a selectable's colour transition; not authored.
    Color tint = Color::White();

    // Colour as drawn: colour, transition tint and the canvas groups' alpha.
    [[nodiscard]] Color DrawColor(float groupAlpha) const noexcept {
        Color c = color * tint;
        c.a *= groupAlpha;
        return c;
    }
    // Appends this graphic's draw items.
    virtual void Populate(const UiDrawContext& context, std::vector<UiItem>& out) const = 0;
    // The picture it shows, if any.
    [[nodiscard]] virtual const Texture* ShownTexture() const noexcept { return nullptr; }
};

enum class ImageType { Simple, Filled };

// A sprite (or texture) quad, kept to its aspect or cut by a fill amount when asked.
class Image : public Graphic {
  public:
    std::string sprite;                      // sprite id in the asset set
    std::shared_ptr<const Texture> texture;  // or a texture, drawn when no sprite is set
    // Pixel size of the sprite, when known (aspect keeping); a texture gives its own.
    glm::vec2 spriteSize{0.0f};
    bool preserveAspect = false;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.0f;  // 0..1, for Filled
    // Horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top.
    int fillOrigin = 0;
    bool fillClockwise = true;
    // Replaces the sprite while set (sprite-swap transitions).
    std::string overrideSprite;

    [[nodiscard]] const std::string& ActiveSprite() const noexcept {
        return overrideSprite.empty() ? sprite : overrideSprite;
    }
    // Pixel size of the picture, or 0 when unknown.
    [[nodiscard]] glm::vec2 NativeSize() const noexcept;
    void Populate(const UiDrawContext& context, std::vector<UiItem>& out) const override;
    [[nodiscard]] const Texture* ShownTexture() const noexcept override {
        return ActiveSprite().empty() ? texture.get() : nullptr;
    }
};

// A texture quad showing part of the texture.
class RawImage : public Graphic {
  public:
    std::shared_ptr<const Texture> texture;
    Rect uvRect{0, 0, 1, 1};

    void Populate(const UiDrawContext& context, std::vector<UiItem>& out) const override;
    [[nodiscard]] const Texture* ShownTexture() const noexcept override { return texture.get(); }
};

}  // namespace engine
