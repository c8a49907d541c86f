#pragma once
// Names of the 32 object layers of one engine, and the masks built from them. Cameras see the
// layers of their culling mask; ray and sphere casts test the layers of theirs.
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class Engine;
class GameObject;

class Layers {
  public:
    static constexpr int Count = 32;

    [[nodiscard]] static Layers& Of(Engine& engine);

    Layers();
    // Names layer `index` (0..31); an empty name frees it.
    void Define(int index, std::string name);
    // The layer named `name`, or -1.
    [[nodiscard]] int NameToLayer(std::string_view name) const;
    // The name of layer `index`, empty when unnamed or out of range.
    [[nodiscard]] std::string LayerToName(int index) const;
    // The mask with a bit for every named layer; unknown names add nothing.
    [[nodiscard]] int GetMask(std::initializer_list<std::string_view> names) const;

    // Puts `object` and all its descendants, inactive ones included, on `layer`.
    static void SetLayerRecursively(GameObject& object, int layer);

  private:
    std::array<std::string, Count> names_;
};

// True when `layer` is one of the mask's layers.
[[nodiscard]] constexpr bool InMask(int mask, int layer) noexcept {
    return layer >= 0 && layer < Layers::Count &&
           (static_cast<unsigned>(mask) & (1u << static_cast<unsigned>(layer))) != 0;
}

}  // namespace engine
