#pragma once
// The registry's discovery table: service types and their declarations, in discovery order
// (module order, then declaration order within a module). The process has one registered table,
// the framework's own services followed by the modules an application adds; a test may hand the
// registry a table of its own.
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/services/ServiceDeclaration.h"

namespace tessary {

class ServiceTable {
  public:
    static constexpr std::string_view FrameworkModuleName = "tessary_framework";

    explicit ServiceTable(std::string moduleName = std::string(FrameworkModuleName))
        : moduleName_(std::move(moduleName)) {}

    [[nodiscard]] const std::string& ModuleName() const noexcept { return moduleName_; }

    // Appends a declaration; one of a type already listed replaces it in place.
    ServiceTable& Add(ServiceDeclaration declaration);
    template <DeclaredService T>
    ServiceTable& Add() {
        return Add(DeclarationOf<T>());
    }
    // Appends every declaration of `module`, in its order.
    ServiceTable& Append(const ServiceTable& module);

    [[nodiscard]] const std::vector<ServiceDeclaration>& Declarations() const noexcept {
        return declarations_;
    }
    [[nodiscard]] const ServiceDeclaration* Find(std::type_index type) const;
    // A class (abstract or concrete) by its exact full name.
    [[nodiscard]] const ServiceDeclaration* FindClass(std::string_view fullName) const;
    // The declared full name of a type; empty when it is not listed.
    [[nodiscard]] std::string_view NameOf(std::type_index type) const;
    // Whether interface `derived` is `base` or derives from it through declared bases.
    [[nodiscard]] bool DerivesFrom(std::type_index derived, std::type_index base) const;

    // The framework's own services: the core service interfaces, then the frame host, logger
    // configurator, input and activity services.
    [[nodiscard]] static ServiceTable Framework();
    // The process's table: Framework(), then each registered module in registration order.
    [[nodiscard]] static std::shared_ptr<const ServiceTable> Registered();
    // Adds a module's services (after those registered before) and records its class names,
    // with their former names, for configured-name lookups.
    static void RegisterModule(const ServiceTable& module);

  private:
    std::string moduleName_;
    std::vector<ServiceDeclaration> declarations_;
};

}  // namespace tessary
