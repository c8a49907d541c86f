/*
 * Turns an image file into an engine texture and ends the request with the outcome. The overload
 * taking a request chooses path and arguments, then calls the overload taking a path, which
 * reports an unreadable, empty or undecodable file as null. That null becomes the request's error
 * and status.
 */
#include "assets/service/TextureRequest.h"

#include "assets/service/AssetFileDownloadRequest.h"
#include "engine/render/ImageDecoder.h"
#include "framework/config/FileUtility.h"
#include "framework/logging/Log.h"

namespace tessary {

void TextureLoader::LoadTexture(TextureRequest& request, std::string_view relativePath,
                                TargetDirectory targetDirectory) {
    const std::string path = request.FileDownloadRequest()
                                 ? request.FileDownloadRequest()->DestinationPath()
                                 : FileUtility::GetGlobalPathToFile(relativePath, targetDirectory);
    // A request without arguments gets the defaults: RG32, all mip levels, not linear.
    const TextureLoadArgs args = request.GetTextureLoadArgs().value_or(TextureLoadArgs());
    auto texture = LoadTexture(path, args);
    if (!texture) {
        request.SetError(std::string(LoadFailedText));
        request.SetStatusCode(AssetsRequestStatusCode::ResourceLoadFailed);
        request.Finish(false);
        return;
    }
    // Texture and status are set before Finish, so that whatever it triggers finds them in place.
    request.SetLoadedTexture(std::move(texture));
    Log::InfoFormat("Loaded Texture from path {0}.", path);
    request.SetStatusCode(AssetsRequestStatusCode::Success);
    request.Finish(true);
}

std::shared_ptr<engine::Texture> TextureLoader::LoadTexture(std::string_view texturePath,
                                                            const TextureLoadArgs& args) {
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = FileUtility::ReadBinaryFile(texturePath, TargetDirectory::Global);
    } catch (const std::exception&) {
        // A read that throws is treated like a missing or empty file, so all three leave through
        // the null return below.
        bytes.reset();
    }
    if (!bytes || bytes->empty()) {
        Log::WarningFormat("Resource \"{0}\" is read as null, please check if file exist.",
                           texturePath);
        return nullptr;
    }
    // Only a warning: loading goes on with the requested format.
    if (!engine::SupportsTextureFormat(args.Format()))
        Log::WarningFormat(
            "Current platform does not support this format {0}. The texture will be decompressed.",
            engine::ToString(args.Format()));
    std::string reason;
    auto decoded = engine::ImageDecoder::Decode(*bytes, reason);
    // A file that is there but is no PNG or JPEG image fails the request too.
    if (!decoded) {
        Log::WarningFormat("Resource \"{0}\" could not be decoded as an image: {1}.", texturePath,
                           reason);
        return nullptr;
    }
    // The caller's arguments replace what the decoder set, and must do so before the image is
    // moved into the texture.
    decoded->format = args.Format();
    decoded->mipCount = args.MipCount();
    decoded->linear = args.Linear();
    decoded->name = std::string(texturePath);
    return std::make_shared<engine::Texture>(std::move(*decoded));
}

}  // namespace tessary
