#pragma once
// The consent check of the Firebase services: an Analytics answer already given is applied once
// (later changes in the run are not followed); while it is Unknown, every later Analytics answer
// of the run is applied as it comes.
#include <functional>
#include <memory>

namespace tessary {

// `apply` receives true for Granted and false for Denied. `owner` guards the subscription: once
// it has expired, answers are ignored. Without a consent service nothing happens.
void FollowAnalyticsConsent(std::weak_ptr<const void> owner, std::function<void(bool)> apply);

}  // namespace tessary
