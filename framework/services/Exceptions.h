#pragma once
// The framework's conditional raise for programming errors: Throw raises the error when the
// diagnostics setting "throwExceptions" is on; otherwise it tells WouldThrow, writes the error to
// the engine's log and returns, and the caller goes on. The flag is off until the registry
// applies the diagnostics settings, and follows later changes of the watched property.
#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>

#include "engine/events/CallbackList.h"

namespace tessary {

class Config;
class PropertyTree;

class Exceptions {
  public:
    static constexpr std::string_view PropertyName = "throwExceptions";
    static constexpr std::string_view NotThrownPrefix = "Exception has not been thrown! ";

    template <class E>
    static void Throw(const E& exception) {
        static_assert(std::is_base_of_v<std::exception, E>, "Throw takes an exception object");
        if (ThrowExceptions()) throw exception;
        ReportNotThrown(exception);
    }

    // Reads "throwExceptions" from the diagnostics tree ("true" without a tree or property): the
    // flag is on when the text, lower-cased, is "true". Watches the tree for later changes.
    static void Initialize(std::shared_ptr<PropertyTree> diagnosticsConfig);
    // The same for the "diagnostics" sub-tree of a configuration, read again after every update
    // of it, so that a patch that replaces, removes or adds the sub-tree is followed too.
    static void InitializeFrom(const std::shared_ptr<Config>& configuration);
    // Stops watching; the flag keeps its value.
    static void Deinitialize();

    [[nodiscard]] static bool ThrowExceptions();
    // Handlers receive each error that was not raised.
    [[nodiscard]] static engine::CallbackList<const std::exception&>& WouldThrow();

  private:
    static void ReportNotThrown(const std::exception& exception);
};

}  // namespace tessary
