#pragma once
// The back key (Escape on a desktop, the Android back button): closes the topmost open panel or
// menu of its screen, one per press; with nothing open it does nothing.
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace zoofold {

class BackKey : public engine::Component {
  public:
    // The key names that mean "back".
    static constexpr std::string_view Keys[] = {"Escape", "AC Back"};

    struct Closer {
        std::function<bool()> isOpen;
        std::function<void()> close;
    };
    // Topmost first.
    std::vector<Closer> closers;

    // Closes the topmost open one; false when nothing was open.
    bool Back();

  protected:
    void OnUpdate() override;
};

}  // namespace zoofold
