/*
 * Supplies the service name and the two warnings that the CoreService template logs when a service
 * is initialized twice or deinitialized while stopped.
 */
#include "framework/services/CoreService.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeindex>

#include "framework/logging/Log.h"
#include "framework/services/Core.h"

namespace tessary::detail {

std::string ServiceClassName(const std::type_info& type) {
    if (const std::string_view declared = Core::ActiveServiceTable()->NameOf(std::type_index(type));
        !declared.empty())
        return std::string(declared);
    // __cxa_demangle returns a malloc'ed buffer, so the text is copied into name before being
    // freed. On failure the raw type name is used, and freeing null does nothing.
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}

void WarnAlreadyInitialized(const std::type_info& type) {
    Log::WarningFormat("Cannot initialize service of type '{0}'. It's already initialized.",
                       ServiceClassName(type));
}

void WarnNotInitialized(const std::type_info& type) {
    Log::WarningFormat("Cannot deinitialize service of type '{0}'. It is not initialized.",
                       ServiceClassName(type));
}

}  // namespace tessary::detail
