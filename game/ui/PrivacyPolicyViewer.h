#pragma once
// The privacy-links panel: opens the privacy policy and the terms of service in the system
// browser, with the addresses the application metadata gives. Until a metadata source is
// registered the addresses stay empty, and pressing a link logs an error instead.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"

namespace zoofold {

// The two addresses the application metadata holds.
struct PrivacyLinks {
    std::string privacyPolicyUrl;
    std::string termsOfServiceUrl;
};

class PrivacyPolicyViewer : public engine::Component {
  public:
    // Answers the current links, or none while the metadata service is not there.
    using MetadataSource = std::function<std::optional<PrivacyLinks>()>;

    engine::Handle<engine::GameObject> panel;
    std::string privacyPolicyUrl;
    std::string termsOfServiceUrl;

    // Where the viewers of the current engine take the links from; null: no service.
    static void SetMetadataSource(MetadataSource source);

    void Show();
    void Hide();
    void OpenPrivacyPolicy();
    void OpenTermsOfService();

  protected:
    void OnStart() override { FetchLinks(); }

  private:
    void FetchLinks();
};

}  // namespace zoofold
