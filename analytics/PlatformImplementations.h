#pragma once
// The platform implementation of a service contract `I`: classes register in discovery order;
// the first one is made once per running engine, on first use, with the info line
// "Created: <type>".
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"

namespace tessary {

template <class I>
class PlatformImplementations {
  public:
    using Factory = std::function<std::shared_ptr<I>()>;

    // Adds a class, or replaces the factory of one registered before under the same name.
    static void Register(std::string typeName, Factory factory) {
        Registered& registered = Types();
        std::lock_guard lock(registered.mutex);
        for (auto& [name, made] : registered.types)
            if (name == typeName) {
                made = std::move(factory);
                return;
            }
        registered.types.emplace_back(std::move(typeName), std::move(factory));
    }

    // The running engine's instance; throws std::runtime_error(`noneMessage`) when no class is
    // registered.
    [[nodiscard]] static std::shared_ptr<I> Instance(const char* noneMessage) {
        Made& made = EngineState<Made>();
        if (made.instance) return made.instance;
        std::pair<std::string, Factory> first;
        {
            Registered& registered = Types();
            std::lock_guard lock(registered.mutex);
            if (registered.types.empty()) throw std::runtime_error(noneMessage);
            first = registered.types.front();
        }
        made.instance = first.second();
        Log::InfoFormat("Created: {0}", first.first);
        return made.instance;
    }

  private:
    struct Registered {
        std::mutex mutex;
        std::vector<std::pair<std::string, Factory>> types;
    };
    struct Made {
        std::shared_ptr<I> instance;
    };
    static Registered& Types() {
        static Registered registered;
        return registered;
    }
};

}  // namespace tessary
