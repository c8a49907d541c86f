#pragma once
// Classes created by configured name: each registers its full name, module and former names
// with the framework's type names, and a factory here. A name resolves by the configured-name
// rules (full name, optionally ", Module"; former names accepted).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/services/TypeNameResolver.h"
#include "framework/util/ReflectionUtility.h"

namespace tessary {

template <class Base>
class NamedFactories {
  public:
    using Factory = std::function<std::shared_ptr<Base>()>;

    // Registers (or replaces) a class.
    static void Register(std::string fullName, std::string moduleName, Factory factory,
                         std::initializer_list<std::string_view> formerNames = {}) {
        ReflectionUtility::RegisterType(fullName, std::move(moduleName));
        for (std::string_view former : formerNames)
            ReflectionUtility::AddFormerTypeName(fullName, std::string(former));
        State& state = Get();
        std::lock_guard lock(state.mutex);
        state.factories.insert_or_assign(std::move(fullName), std::move(factory));
    }

    // The current full name of a registered class the name denotes; empty when none.
    [[nodiscard]] static std::string Resolve(std::string_view typeName) {
        std::optional<RegisteredType> type;
        try {
            type = TypeNameResolver::Resolve(typeName);
        } catch (const InvalidTypeNameError&) {
            return {};
        }
        if (!type) return {};
        State& state = Get();
        std::lock_guard lock(state.mutex);
        return state.factories.contains(type->fullName) ? type->fullName : std::string();
    }

    // A new instance of the class with this exact full name; null when none is registered.
    [[nodiscard]] static std::shared_ptr<Base> Create(std::string_view fullName) {
        Factory factory;
        {
            State& state = Get();
            std::lock_guard lock(state.mutex);
            const auto it = state.factories.find(fullName);
            if (it == state.factories.end()) return nullptr;
            factory = it->second;
        }
        return factory ? factory() : nullptr;
    }

  private:
    struct State {
        std::mutex mutex;
        std::map<std::string, Factory, std::less<>> factories;
    };
    static State& Get() {
        static State state;
        return state;
    }
};

}  // namespace tessary
