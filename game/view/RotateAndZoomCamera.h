#pragma once
// The orbit rig of the main screen: the player turns it by dragging sideways and zooms by
// dragging up and down; it follows the shown animal, or frames both models while the hybrid is
// previewed. Given the UI that covers the stage, it frames the models by their bounds inside
// what that UI leaves free. It runs before every other component of its screen.
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/events/CallbackList.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"
#include "game/scheduler/CInvoker.h"
#include "game/view/AnimalModelViewer.h"

namespace zoofold {

class RotateAndZoomCamera : public engine::Component {
  public:
    // Right after the scheduler's pass and before every component of a screen, the animators
    // included, so the rig is started and updated first.
    static constexpr int ExecutionOrderValue = CInvoker::PassExecutionOrder + 1;
    static_assert(ExecutionOrderValue < engine::Animator::ExecutionOrderValue);
    // Rig values while the hybrid preview is framed.
    static constexpr float PreviewDistance = 17.0f;
    static constexpr float PreviewYRotation = -22.5f;
    static constexpr float PreviewLookOffset = -1.6f;
    static constexpr float AnimalLookOffset = -0.4f;

    RotateAndZoomCamera() { SetExecutionOrder(ExecutionOrderValue); }

    float rotationSpeed = 10.0f;  // degrees per unit of horizontal drag
    float zoomSpeed = 2.0f;       // distance per unit of vertical drag
    float distance = 20.0f;
    float minDistance = 10.0f;
    float maxDistance = 50.0f;
    // Its local position gives the camera's direction from the pivot.
    engine::Handle<engine::GameObject> zoomReference;
    engine::Handle<engine::Camera> cam;  // a child of the rig
    engine::Handle<engine::GameObject> lookTarget;
    float lookOffset = 2.0f;
    // The turn hint; its colour fades with interract_t.
    engine::Handle<engine::MeshRenderer> rotationIconRenderer;
    engine::Color spriteColour = engine::Color::White();
    float interract_t = 0.0f;
    engine::Handle<engine::CanvasGroup> group;
    engine::Handle<AnimalModelViewer> standardViewer;
    engine::Handle<AnimalModelViewer> mergeViewer;
    engine::Handle<engine::GameObject> tempTransform;
    glm::vec3 lookTargetPosition{0.0f};
    float YRotation = 0.0f;  // degrees around the vertical axis
    bool userControls = true;
    // The UI over the stage (the active ones count); empty: the look point is the target's.
    std::vector<engine::Handle<engine::RectTransform>> uiCover;

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

  private:
    void Subscribe();
    void OnStandardChanged(Animal* animal);
    void OnMergeChanged(Animal* animal);
    [[nodiscard]] bool Interacting() const;
    // Measures the shown models for framing; nothing to frame without UI cover or a model.
    void MeasureModels();
    // The largest part of the screen the cover leaves free, worked out again only when the
    // cover or the screen changes.
    [[nodiscard]] engine::Rect FreeRect();

    bool subscribed_ = false;
    engine::CallbackToken standardToken_;
    engine::CallbackToken mergeToken_;
    bool framed_ = false;
    glm::vec3 frameOffset_{0.0f};  // from the look target to the models' centre
    float frameRadius_ = 0.0f;
    engine::Rect framedIn_;  // the free rectangle the distance was chosen for
    std::vector<engine::Rect> coverSeen_;
    engine::Rect freeSeen_;
};

}  // namespace zoofold
