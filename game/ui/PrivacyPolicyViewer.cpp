/*
 * Opens the two links with addresses copied from a metadata source that is kept in the engine's
 * state and so shared by its viewers. The addresses are fetched at start, and again when a link is
 * pressed while its own is empty; what that fetch brings serves the next press.
 */
#include "game/ui/PrivacyPolicyViewer.h"

#include "engine/core/Engine.h"

namespace zoofold {

namespace {

struct MetadataSourceState {
    PrivacyPolicyViewer::MetadataSource source;
};

}  // namespace

void PrivacyPolicyViewer::SetMetadataSource(MetadataSource source) {
    // Replaces any earlier source; viewers that have already started keep their addresses until
    // they fetch again.
    engine::Engine::Get().State<MetadataSourceState>().source = std::move(source);
}

void PrivacyPolicyViewer::FetchLinks() {
    const auto& source = GetEngine().State<MetadataSourceState>().source;
    if (!source) return;
    // No answer leaves the addresses as they were.
    if (auto links = source()) {
        privacyPolicyUrl = links->privacyPolicyUrl;
        termsOfServiceUrl = links->termsOfServiceUrl;
    }
}

void PrivacyPolicyViewer::Show() {
    if (engine::GameObject* o = panel.Get()) o->SetActive(true);
}

void PrivacyPolicyViewer::Hide() {
    if (engine::GameObject* o = panel.Get()) o->SetActive(false);
}

void PrivacyPolicyViewer::OpenPrivacyPolicy() {
    if (!privacyPolicyUrl.empty()) {
        GetEngine().App().OpenURL(privacyPolicyUrl);
        return;
    }
    FetchLinks();
    GetEngine().Log().Error("Was not able to get Privacy Policy URL");
}

void PrivacyPolicyViewer::OpenTermsOfService() {
    if (!termsOfServiceUrl.empty()) {
        GetEngine().App().OpenURL(termsOfServiceUrl);
        return;
    }
    FetchLinks();
    GetEngine().Log().Error("Was not able to get ToS URL");
}

}  // namespace zoofold
