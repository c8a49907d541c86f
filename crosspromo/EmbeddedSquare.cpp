/*
 * Both Show and Next end in Display, which sets up one player on the host and starts the current
 * video. When a video ends, OnVideoEnded leads to Next or Hide, unless the settings let it loop.
 * Next keeps this object, its player and its handlers and swaps in only the data of another
 * creation. Hide is final: it sets isDestroyed_, which CanBeUsed checks for the public calls. The
 * service is resolved from its link at each use, since the square may outlive it.
 */
#include "crosspromo/EmbeddedSquare.h"

#include <stdexcept>

#include "crosspromo/CrossPromoService.h"
#include "crosspromo/android/WebViewAd.h"
#include "engine/core/Engine.h"
#include "engine/media/VideoPlayer.h"
#include "framework/logging/Log.h"
#include "framework/services/Exceptions.h"
#include "framework/threading/ExceptionText.h"
#include "framework/threading/ThreadUtility.h"

namespace tessary {

EmbeddedSquare::EmbeddedSquare(CrossPromoServiceLink service, std::string assetUrl,
                               DisplayedAdInfo info)
    : service_(std::move(service)), assetUrl_(std::move(assetUrl)), info_(std::move(info)) {}

// Only unsubscribes: stopping and destroying the player is left to Hide.
EmbeddedSquare::~EmbeddedSquare() {
    if (engine::VideoPlayer* player = player_.Get())
        player->loopPointReached.Remove(endSubscription_);
}

engine::VideoPlayer* EmbeddedSquare::Player() const noexcept {
    return player_.Get();
}

// Throw may return, as the raise is conditional, so callers must also act on the false result.
bool EmbeddedSquare::CanBeUsed() const {
    if (!isDestroyed_) return true;
    Exceptions::Throw(std::logic_error(WebViewAd::DisposedMessage));
    return false;
}

void EmbeddedSquare::Show() {
    Exceptions::Throw(std::logic_error(ShowNotSupportedMessage));
}

void EmbeddedSquare::Show(std::shared_ptr<engine::Texture> targetTexture, engine::GameObject* host,
                          std::function<void(EmbeddedSquare&)> hideElementDisplayingAdHandler) {
    if (!CanBeUsed()) {
        showFailed_.Raise();
        return;
    }
    const auto missing = [](const char* name) {
        Exceptions::Throw(
            std::invalid_argument(std::string("Value cannot be null. (Parameter '") + name + "')"));
    };
    // All three arguments are checked before any is stored, so a rejected call leaves the square
    // as it was.
    if (!hideElementDisplayingAdHandler) return missing("hideElementDisplayingAdHandler");
    if (!host) return missing("host");
    if (!targetTexture) return missing("targetTexture");
    targetTexture_ = std::move(targetTexture);
    host_ = host;
    hideElementDisplayingAd_.Add(std::move(hideElementDisplayingAdHandler));
    if (ThreadUtility::IsMainThread()) {
        Display();
    } else {
        // The queued call holds only a weak reference, so a square released before the main thread
        // gets to it is not displayed.
        ThreadUtility::ExecuteOnMainThread([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->Display();
        });
    }
}

void EmbeddedSquare::Display() {
    // A handler may drop the last reference to this square.
    const auto keep = weak_from_this().lock();
    engine::GameObject* host = host_.Get();
    // The host can be gone by the time a queued call runs, and Hide resets it; then neither Shown
    // nor an impression follows.
    if (!host) return;
    engine::VideoPlayer* player = player_.Get();
    if (!player) {
        player = &host->AddComponent<engine::VideoPlayer>();
        player_ = player;
    }
    player->source = engine::VideoSource::Url;
    player->renderMode = engine::VideoRenderMode::RenderTexture;
    player->audioOutputMode = engine::VideoAudioOutputMode::None;
    player->SetTargetTexture(targetTexture_);

    // Display runs again for each next creation on the same player, so the old subscription must
    // go first or one video end would be handled twice.
    if (endSubscription_) player->loopPointReached.Remove(endSubscription_);
    endSubscription_ =
        player->loopPointReached.Add([weak = weak_from_this()](engine::VideoPlayer&) {
            if (auto self = weak.lock()) self->OnVideoEnded();
        });
    // With automatic advance on, this is false and the video's end leads to Next. With it off,
    // LoopCreationInManualMode true repeats the video and false lets OnVideoEnded hide the square.
    player->isLooping = !AutoDisplayNextCreation && LoopCreationInManualMode;

    player->SetUrl(assetUrl_);
    player->Play();
    shown_.Raise();
    Log::Info("[CP] Show embedded square with promoted app id " + info_.promotedAppId + ".");
    RunImpression();
}

void EmbeddedSquare::RunImpression() {
    if (CrossPromoService* service = CrossPromoService::Resolve(service_))
        service->ExecuteImpression(AdUnit::EmbeddedSquare, info_);
}

void EmbeddedSquare::OnVideoEnded() {
    // A handler may drop the last reference to this square.
    const auto keep = weak_from_this().lock();
    if (engine::VideoPlayer* player = player_.Get())
        player->loopPointReached.Remove(endSubscription_);
    // Cleared so that a following Display does not remove it again. A looping video stays
    // subscribed only until its first end, as nothing is left to do at later ones.
    endSubscription_ = {};
    if (AutoDisplayNextCreation)
        Next();
    else if (!LoopCreationInManualMode)
        Hide();
}

void EmbeddedSquare::Next() {
    // A handler may drop the last reference to this square.
    const auto keep = weak_from_this().lock();
    if (!CanBeUsed()) {
        showFailed_.Raise();
        return;
    }
    CrossPromoService* service = CrossPromoService::Resolve(service_);
    // The new square serves only as a carrier of data and is dropped on return; a vanished service
    // counts as no ad.
    std::shared_ptr<EmbeddedSquare> next =
        service ? service->GetAd<EmbeddedSquare>(info_.placementIdentifier) : nullptr;
    if (!next) {
        Hide();
        return;
    }
    assetUrl_ = next->assetUrl_;
    isVideo_ = next->isVideo_;
    info_ = next->info_;
    Display();
}

void EmbeddedSquare::Click() {
    // A handler may drop the last reference to this square.
    const auto keep = weak_from_this().lock();
    try {
        if (!CanBeUsed() || currentClickTask_) return;
        CrossPromoService* service = CrossPromoService::Resolve(service_);
        if (!service) throw std::logic_error("The cross-promotion service is no longer available.");
        Task<> click = service->ExecuteClickAsync(AdUnit::EmbeddedSquare, info_);
        // Stored before the callback is registered, so that a callback running at once still finds
        // a task to clear.
        currentClickTask_ = click;
        click.OnCompleted([weak = weak_from_this()](const Task<>&) {
            if (auto self = weak.lock()) self->currentClickTask_.reset();
        });
        // The click already holds its own copy of info_, so handlers or Next may replace the
        // creation without changing what was reported as clicked.
        clicked_.Raise();

        const std::shared_ptr<CrossPromoConfigNode>& config = service->ConfigNode();
        const auto behaviour = config ? config->embeddedSquareConfiguration.behaviourOnClick
                                      : EmbeddedSquareBehaviourOnClick::ShowNextVideo;
        switch (behaviour) {
            case EmbeddedSquareBehaviourOnClick::DoNothing:
                break;
            case EmbeddedSquareBehaviourOnClick::Hide:
                Hide();
                break;
            case EmbeddedSquareBehaviourOnClick::ShowNextVideo:
                Next();
                break;
            default:
                Exceptions::Throw(std::out_of_range(
                    "Specified argument was out of the range of valid values. (Parameter "
                    "'behaviourOnClick')"));
                break;
        }
    } catch (...) {
        Log::ErrorFormat("[CP] Exception during click.\n{0}",
                         ExceptionText(std::current_exception()));
    }
}

void EmbeddedSquare::Hide() {
    // A handler may drop the last reference to this square.
    const auto keep = weak_from_this().lock();
    if (!CanBeUsed()) return;
    // Set before any handler runs, so a handler that calls Hide again is stopped by CanBeUsed
    // instead of repeating the teardown.
    isDestroyed_ = true;
    if (engine::VideoPlayer* player = player_.Get()) {
        player->loopPointReached.Remove(endSubscription_);
        player->Stop();
        player->GetEngine().Destroy(player);
    }
    endSubscription_ = {};
    player_.Reset();
    hideElementDisplayingAd_.Raise(*this);
    host_.Reset();
    targetTexture_.reset();
    hidden_.Raise();
    // No further display can follow, so the handlers are dropped along with whatever they
    // captured.
    hidden_.Clear();
    hideElementDisplayingAd_.Clear();
}

void EmbeddedSquare::Impress() {
    if (!CanBeUsed() || AutoExecuteImpression) return;
    RunImpression();
}

}  // namespace tessary
