#pragma once
// The pointer event record and the handler interfaces components implement to receive events
// from the event system. Handlers of an object run only while the component is active and
// enabled; press, click, drag and scroll go to the nearest object up the hierarchy that has one.
#include <glm/vec2.hpp>

namespace engine {

class GameObject;

struct PointerEventData {
    glm::vec2 position{0.0f};            // screen pixels, origin at the bottom left
    glm::vec2 delta{0.0f};               // since the previous frame
    glm::vec2 pressPosition{0.0f};       // where the current press began
    float scrollDelta = 0;               // positive: towards the top of the content
    GameObject* hit = nullptr;           // topmost raycast target under the pointer
    GameObject* pointerPress = nullptr;  // receiver of the current press
    GameObject* pointerDrag = nullptr;   // receiver of the current drag
    bool dragging = false;
    bool eligibleForClick = false;
};

class IPointerEnterHandler {
  public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& data) = 0;
};

class IPointerExitHandler {
  public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& data) = 0;
};

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& data) = 0;
};

class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& data) = 0;
};

// Press and release on the same receiver, with no drag to another receiver in between.
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& data) = 0;
};

class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& data) = 0;
};

// Receives the pointer's moves while pressed. The drag begins once the pointer has moved the
// event system's threshold from the press, or at the first move when the threshold is off.
class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& data) = 0;
    [[nodiscard]] virtual bool UsesDragThreshold() const { return true; }
};

class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& data) = 0;
};

class IScrollHandler {
  public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEventData& data) = 0;
};

class ISubmitHandler {
  public:
    virtual ~ISubmitHandler() = default;
    virtual void OnSubmit() = 0;
};

class ISelectHandler {
  public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};

class IDeselectHandler {
  public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

}  // namespace engine
