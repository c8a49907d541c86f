#pragma once
// Interactive elements. Selectable tracks hover, press and selection and shows its state on a
// target graphic (colour tint or sprite swap); Button raises onClick on a click or submit;
// Toggle flips isOn and shows its check graphic while on.
#include <string>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTypes.h"

namespace engine {

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };
enum class Transition { None, ColorTint, SpriteSwap };

// Tints of a colour transition per state, multiplied into the target graphic's colour.
struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressedColor{0.784f, 0.784f, 0.784f, 1.0f};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
    float colorMultiplier = 1.0f;
};

// Sprites shown in each state by a sprite-swap transition; empty keeps the image's own.
struct SpriteState {
    std::string highlightedSprite;
    std::string pressedSprite;
    std::string selectedSprite;
    std::string disabledSprite;
};

// Base of interactive elements: state from pointer and selection, shown by its transition.
class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  public:
    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    SpriteState spriteState;

    // The graphic the transition acts on; the Graphic on this object when none was set.
    [[nodiscard]] Graphic* TargetGraphic() const;
    void SetTargetGraphic(Graphic* graphic) { targetGraphic_ = graphic; }

    // Interactable, active and enabled, and every canvas group above allows interaction.
    [[nodiscard]] bool IsInteractable() const;
    [[nodiscard]] SelectionState CurrentState() const;
    [[nodiscard]] bool IsPointerInside() const noexcept { return hovered_; }
    [[nodiscard]] bool IsPressed() const noexcept { return pressed_; }
    // Shows the current state on the target graphic now (also done every late update).
    void ApplyTransition();

    void OnPointerEnter(const PointerEventData& data) override;
    void OnPointerExit(const PointerEventData& data) override;
    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;
    void OnSelect() override;
    void OnDeselect() override;

  protected:
    // Subclasses overriding these call the base.
    void OnLateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    Handle<Graphic> targetGraphic_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool selected_ = false;
};

// Raises onClick when clicked or submitted.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  public:
    // Raised on a click or submit while the button is interactable.
    CallbackList<> onClick;

    void OnPointerClick(const PointerEventData& data) override;
    void OnSubmit() override;
};

// An on/off switch flipped by a click or submit.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  public:
    // Raised with the new value whenever isOn changes through the UI or SetIsOn.
    CallbackList<bool> onValueChanged;

    [[nodiscard]] bool IsOn() const noexcept { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    // Enabled while on, disabled while off.
    void SetGraphic(Graphic* graphic);
    [[nodiscard]] Graphic* CheckGraphic() const { return graphic_.Get(); }

    void OnPointerClick(const PointerEventData& data) override;
    void OnSubmit() override;

  protected:
    void OnEnable() override;

  private:
    void ShowGraphic();
    bool isOn_ = true;
    Handle<Graphic> graphic_;
};

}  // namespace engine
