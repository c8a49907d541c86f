/*
 * Passes web-view ad events from Java to a C++ callback by way of the main thread.
 */
#include "crosspromo/android/AndroidCallbackHandler.h"

#include "framework/threading/ThreadUtility.h"
#include "platform/android/SimulatedClasses.h"

namespace tessary {

AndroidCallbackHandler::AndroidCallbackHandler(AdAction action)
    : platform::android::JavaProxy(platform::android::WebViewAdEventListener) {
    Implement("OnAdEventReceived",
              [action = std::move(action)](const platform::android::JavaArgs& args) {
                  std::string adId = args.Get<std::string>(0);
                  std::string eventId = args.Get<std::string>(1);
                  std::string data = args.Get<std::string>(2);
                  // The task may run after this call has returned, so it owns the three texts
                  // instead of referring to args; action is copied because later events need it
                  // again.
                  ThreadUtility::ExecuteOnMainThread(
                      [action, adId = std::move(adId), eventId = std::move(eventId),
                       data = std::move(data)] { action(adId, eventId, data); });
              });
}

}  // namespace tessary
