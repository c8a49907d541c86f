#pragma once
// Texture requests: the asset request that ends with an image (PNG or JPEG) decoded into an
// engine texture, the arguments of the texture to create, and the decoding step.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assets/service/AssetRequest.h"
#include "engine/render/Texture.h"
#include "framework/config/TargetDirectory.h"

namespace tessary {

class ITextureLoadArgs {
  public:
    ITextureLoadArgs() = default;
    ITextureLoadArgs(const ITextureLoadArgs&) = default;
    ITextureLoadArgs& operator=(const ITextureLoadArgs&) = default;
    virtual ~ITextureLoadArgs() = default;
    [[nodiscard]] virtual engine::TextureFormat Format() const = 0;
    [[nodiscard]] virtual std::int32_t MipCount() const = 0;
    [[nodiscard]] virtual bool Linear() const = 0;
};

class TextureLoadArgs final : public ITextureLoadArgs {
  public:
    TextureLoadArgs() = default;
    explicit TextureLoadArgs(engine::TextureFormat format) : format_(format) {}
    TextureLoadArgs(engine::TextureFormat format, std::int32_t mipCount, bool linear)
        : format_(format), mipCount_(mipCount), linear_(linear) {}

    [[nodiscard]] engine::TextureFormat Format() const override { return format_; }
    [[nodiscard]] std::int32_t MipCount() const override { return mipCount_; }
    [[nodiscard]] bool Linear() const override { return linear_; }

  private:
    engine::TextureFormat format_ = engine::TextureFormat::RG32;
    std::int32_t mipCount_ = engine::AllMipLevels;
    bool linear_ = false;
};

class TextureRequest final : public NotifyingAssetRequest<TextureRequest> {
  public:
    TextureRequest() = default;
    explicit TextureRequest(TextureLoadArgs loadArgs) : loadArgs_(loadArgs) {}

    [[nodiscard]] const std::shared_ptr<engine::Texture>& LoadedTexture() const {
        return loadedTexture_;
    }
    void SetLoadedTexture(std::shared_ptr<engine::Texture> texture) {
        loadedTexture_ = std::move(texture);
    }
    // Absent when the request was made without load arguments.
    [[nodiscard]] const std::optional<TextureLoadArgs>& GetTextureLoadArgs() const {
        return loadArgs_;
    }
    [[nodiscard]] std::string_view TypeName() const override { return "TextureRequest"; }

  private:
    std::shared_ptr<engine::Texture> loadedTexture_;
    std::optional<TextureLoadArgs> loadArgs_;
};

class TextureLoader {
  public:
    static constexpr std::string_view LoadFailedText =
        "Requested texture cannot be loaded. Make sure it is encoded as jpg or png.";

    // Fills the request from the file (its download's destination when it has one), at once.
    static void LoadTexture(TextureRequest& request, std::string_view relativePath,
                            TargetDirectory targetDirectory);
    // The texture decoded from the file at `texturePath` (used unchanged), or null.
    [[nodiscard]] static std::shared_ptr<engine::Texture> LoadTexture(std::string_view texturePath,
                                                                      const TextureLoadArgs& args);
};

}  // namespace tessary
