#pragma once
// Our listener for the web-view house ads: implements "OnAdEventReceived(adId, eventId, data)"
// of the Java listener interface and hands the three texts to a callback on the main thread
// (the Java side calls from the platform thread).
#include <functional>
#include <string>

#include "platform/android/JavaObject.h"

namespace tessary {

class AndroidCallbackHandler final : public platform::android::JavaProxy {
  public:
    using AdAction = std::function<void(const std::string& adId, const std::string& eventId,
                                        const std::string& data)>;

    explicit AndroidCallbackHandler(AdAction action);
};

}  // namespace tessary
