/*
 * Keeps one engine's table of layer names and turns names into indices and bit masks. An empty
 * string marks an unnamed layer, so lookups refuse the empty name instead of matching the first
 * free slot.
 */
#include "engine/scene/Layers.h"

#include "engine/core/Engine.h"

namespace engine {

Layers& Layers::Of(Engine& engine) {
    return engine.State<Layers>();
}

Layers::Layers() {
    names_[0] = "Default";
    names_[1] = "TransparentFX";
    names_[2] = "Ignore Raycast";
    names_[4] = "Water";
    names_[5] = "UI";
}

void Layers::Define(int index, std::string name) {
    if (index < 0 || index >= Count) return;
    names_[static_cast<std::size_t>(index)] = std::move(name);
}

// If two layers share a name, the lowest index wins.
int Layers::NameToLayer(std::string_view name) const {
    if (name.empty()) return -1;
    for (int i = 0; i < Count; ++i)
        if (names_[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int index) const {
    if (index < 0 || index >= Count) return {};
    return names_[static_cast<std::size_t>(index)];
}

// "Default" and "UI" under their initial names give 1 | 32 = 33. The bits are built unsigned so
// that layer 31 can be shifted into the top bit.
int Layers::GetMask(std::initializer_list<std::string_view> names) const {
    unsigned mask = 0;
    for (auto n : names)
        if (const int layer = NameToLayer(n); layer >= 0)
            mask |= 1u << static_cast<unsigned>(layer);
    return static_cast<int>(mask);
}

void Layers::SetLayerRecursively(GameObject& object, int layer) {
    object.SetLayer(layer);
    for (auto* child : object.Children()) SetLayerRecursively(*child, layer);
}

}  // namespace engine
