#include "engine/render/TextureRequests.h"

#include "engine/core/Engine.h"

namespace engine {

TextureRequests& TextureRequests::Of(Engine& engine) {
    return engine.State<TextureRequests>();
}

void TextureRequests::WhenShown(const std::shared_ptr<const Texture>& texture,
                                std::function<void()> start) {
    if (!texture || !start) return;
    waiting_[texture.get()] = {texture, std::move(start)};
}

void TextureRequests::Shown(const Texture* texture) {
    const auto it = waiting_.find(texture);
    if (it == waiting_.end()) return;
    // A picture gone and another at its address is not the one that waited.
    if (it->second.texture.lock().get() == texture) due_.push_back(std::move(it->second.start));
    waiting_.erase(it);
}

void TextureRequests::StartShown() {
    // The work may hand out more placeholders: take the list first.
    std::vector<std::function<void()>> due;
    due.swap(due_);
    for (auto& start : due) start();
}

}  // namespace engine
