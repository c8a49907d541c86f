#pragma once
// What the registry knows about one service type: its kind, full name and the declarations it
// carries (configuration path and default class, start-up failure flag, identifying interface,
// dependency lists, former names). Each service type states these once, next to its class, in a
// static Declaration() (or a ServiceDeclarationOf<T> specialisation for types defined elsewhere).
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "framework/services/ICoreServiceBase.h"

namespace tessary {

// The registry's properties that a service interface can be linked to.
enum class CoreProperty : std::uint8_t {
    None,
    Data,
    FrameHost,
    Activity,
    States,
    Input,
    Assets,
    Adverts,
    Audio,
    Localization,
    Plugins,
    Store,
    UI,
    LoggerConfigurator,
};
inline constexpr std::size_t CorePropertyCount = 14;

enum class ServiceTypeKind : std::uint8_t { Interface, AbstractClass, Class };

class ServiceDeclaration {
  public:
    using Factory = std::shared_ptr<ICoreServiceBase> (*)();
    // Whether a service instance implements the declared type.
    using Probe = bool (*)(const ICoreServiceBase&);

    // The configuration path (under "servicesFacade/servicesConfig") naming the implementing
    // class, and the class used when that text is empty.
    struct TypeKey {
        std::string path;
        std::string defaultType;
    };

    // A service interface (abstract, deriving from ICoreService) and the service interfaces it
    // derives from (used to match obsolete interfaces).
    template <class I, class... Bases>
    [[nodiscard]] static ServiceDeclaration Interface(std::string fullName) {
        static_assert(std::is_base_of_v<ICoreService, I>, "service types derive from ICoreService");
        static_assert((std::is_base_of_v<Bases, I> && ...), "an interface derives from its bases");
        ServiceDeclaration made(ServiceTypeKind::Interface, std::type_index(typeid(I)),
                                std::move(fullName), &ProbeFor<I>, nullptr);
        made.bases_ = TypeList<Bases...>();
        return made;
    }
    // A service class that cannot be created, and the service interfaces it implements.
    template <class C, class... I>
    [[nodiscard]] static ServiceDeclaration AbstractClass(std::string fullName) {
        static_assert(std::is_base_of_v<ICoreService, C>, "service types derive from ICoreService");
        static_assert((std::is_base_of_v<I, C> && ...), "a class derives from its interfaces");
        ServiceDeclaration made(ServiceTypeKind::AbstractClass, std::type_index(typeid(C)),
                                std::move(fullName), &ProbeFor<C>, nullptr);
        made.interfaces_ = TypeList<I...>();
        return made;
    }
    // A concrete service class, created with its parameterless constructor, and the service
    // interfaces it implements in declaration order.
    template <class C, class... I>
    [[nodiscard]] static ServiceDeclaration Class(std::string fullName) {
        static_assert(std::is_base_of_v<ICoreService, C>, "service types derive from ICoreService");
        static_assert((std::is_base_of_v<I, C> && ...), "a class derives from its interfaces");
        static_assert(std::is_default_constructible_v<C> && !std::is_abstract_v<C>,
                      "a service class is created with its parameterless constructor");
        ServiceDeclaration made(ServiceTypeKind::Class, std::type_index(typeid(C)),
                                std::move(fullName), &ProbeFor<C>, &Create<C>);
        made.interfaces_ = TypeList<I...>();
        return made;
    }

    // ---- declarations of interfaces
    ServiceDeclaration& ServiceTypeKey(std::string path, std::string defaultType);
    ServiceDeclaration& ServiceInitializationConfiguration(
        bool failCoreInitializationOnServiceInitializationFail);
    // Optional services are looked up by this interface.
    ServiceDeclaration& ServiceIdentifyingType();
    // Also matched by services whose identifying interface derives from it or it from theirs.
    ServiceDeclaration& Obsolete();
    // The registry property (Core::Input() and so on) that holds the service.
    ServiceDeclaration& LinkedProperty(CoreProperty property);

    // ---- declarations of classes
    // Services initialised before this one; each must be present exactly once. Without this
    // declaration (and without InitializeAfterServices) every core service counts as required.
    template <class... I>
    ServiceDeclaration& RequiredServices() {
        requiredServices_ = TypeList<I...>();
        return *this;
    }
    // Services initialised before this one when they are present.
    template <class... I>
    ServiceDeclaration& InitializeAfterServices() {
        initializeAfterServices_ = TypeList<I...>();
        return *this;
    }
    // The older names of the two lists, read when the newer one is not declared.
    template <class... I>
    ServiceDeclaration& RequiredModules() {
        requiredModules_ = TypeList<I...>();
        return *this;
    }
    template <class... I>
    ServiceDeclaration& InitializeAfterModules() {
        initializeAfterModules_ = TypeList<I...>();
        return *this;
    }
    // An earlier full name still accepted in configuration.
    ServiceDeclaration& FormerlyKnownAs(std::string previousFullName);

    // ---- reading
    [[nodiscard]] ServiceTypeKind Kind() const noexcept { return kind_; }
    [[nodiscard]] bool IsInterface() const noexcept { return kind_ == ServiceTypeKind::Interface; }
    [[nodiscard]] bool IsConcreteClass() const noexcept { return kind_ == ServiceTypeKind::Class; }
    [[nodiscard]] std::type_index Type() const noexcept { return type_; }
    [[nodiscard]] const std::string& FullName() const noexcept { return fullName_; }
    // The last dot-separated part of the full name.
    [[nodiscard]] std::string_view ShortName() const noexcept;
    [[nodiscard]] const std::optional<TypeKey>& GetServiceTypeKey() const noexcept {
        return typeKey_;
    }
    // The declared flag; false when the declaration is absent.
    [[nodiscard]] bool FailsCoreInitialization() const noexcept {
        return failCoreInitialization_.value_or(false);
    }
    [[nodiscard]] bool IsServiceIdentifyingType() const noexcept { return identifying_; }
    [[nodiscard]] bool IsObsolete() const noexcept { return obsolete_; }
    [[nodiscard]] CoreProperty Property() const noexcept { return property_; }
    [[nodiscard]] const std::vector<std::type_index>& Bases() const noexcept { return bases_; }
    [[nodiscard]] const std::vector<std::type_index>& Interfaces() const noexcept {
        return interfaces_;
    }
    // The newer list when declared, else the older one; nullopt when neither is declared.
    [[nodiscard]] const std::optional<std::vector<std::type_index>>& DeclaredRequiredServices()
        const noexcept {
        return requiredServices_ ? requiredServices_ : requiredModules_;
    }
    [[nodiscard]] const std::optional<std::vector<std::type_index>>&
    DeclaredInitializeAfterServices() const noexcept {
        return initializeAfterServices_ ? initializeAfterServices_ : initializeAfterModules_;
    }
    [[nodiscard]] const std::vector<std::string>& FormerNames() const noexcept {
        return formerNames_;
    }
    // A new instance; null for interfaces and abstract classes.
    [[nodiscard]] std::shared_ptr<ICoreServiceBase> CreateInstance() const {
        return create_ ? create_() : nullptr;
    }
    [[nodiscard]] bool IsImplementedBy(const ICoreServiceBase& service) const {
        return probe_(service);
    }

  private:
    ServiceDeclaration(ServiceTypeKind kind, std::type_index type, std::string fullName,
                       Probe probe, Factory create)
        : kind_(kind),
          type_(type),
          fullName_(std::move(fullName)),
          probe_(probe),
          create_(create) {}

    template <class... I>
    static std::vector<std::type_index> TypeList() {
        return std::vector<std::type_index>{std::type_index(typeid(I))...};
    }
    template <class T>
    static bool ProbeFor(const ICoreServiceBase& service) {
        return dynamic_cast<const T*>(&service) != nullptr;
    }
    template <class C>
    static std::shared_ptr<ICoreServiceBase> Create() {
        return std::static_pointer_cast<ICoreServiceBase>(std::make_shared<C>());
    }

    ServiceTypeKind kind_;
    std::type_index type_;
    std::string fullName_;
    Probe probe_;
    Factory create_;
    std::optional<TypeKey> typeKey_;
    std::optional<bool> failCoreInitialization_;
    bool identifying_ = false;
    bool obsolete_ = false;
    CoreProperty property_ = CoreProperty::None;
    std::vector<std::type_index> bases_;
    std::vector<std::type_index> interfaces_;
    std::optional<std::vector<std::type_index>> requiredServices_;
    std::optional<std::vector<std::type_index>> initializeAfterServices_;
    std::optional<std::vector<std::type_index>> requiredModules_;
    std::optional<std::vector<std::type_index>> initializeAfterModules_;
    std::vector<std::string> formerNames_;
};

// Declarations of service types that cannot declare Declaration() themselves: specialise with
// `static ServiceDeclaration Get()`.
template <class T>
struct ServiceDeclarationOf {};

template <class T>
concept DeclaredService = requires {
    { ServiceDeclarationOf<T>::Get() } -> std::same_as<ServiceDeclaration>;
}
|| requires {
    { T::Declaration() } -> std::same_as<ServiceDeclaration>;
};

template <DeclaredService T>
[[nodiscard]] ServiceDeclaration DeclarationOf() {
    if constexpr (requires { ServiceDeclarationOf<T>::Get(); })
        return ServiceDeclarationOf<T>::Get();
    else
        return T::Declaration();
}

}  // namespace tessary
