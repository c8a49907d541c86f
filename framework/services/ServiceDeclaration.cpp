/*
 * Chained setters that fill in a service declaration: each stores its value and returns the same
 * object, so a type's static Declaration() can string them together in one expression. Calling a
 * setter again overwrites the earlier value, except for former names, which accumulate.
 */
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

ServiceDeclaration& ServiceDeclaration::ServiceTypeKey(std::string path, std::string defaultType) {
    typeKey_ = TypeKey{std::move(path), std::move(defaultType)};
    return *this;
}

ServiceDeclaration& ServiceDeclaration::ServiceInitializationConfiguration(
    bool failCoreInitializationOnServiceInitializationFail) {
    failCoreInitialization_ = failCoreInitializationOnServiceInitializationFail;
    return *this;
}

ServiceDeclaration& ServiceDeclaration::ServiceIdentifyingType() {
    identifying_ = true;
    return *this;
}

ServiceDeclaration& ServiceDeclaration::Obsolete() {
    obsolete_ = true;
    return *this;
}

ServiceDeclaration& ServiceDeclaration::LinkedProperty(CoreProperty property) {
    property_ = property;
    return *this;
}

ServiceDeclaration& ServiceDeclaration::FormerlyKnownAs(std::string previousFullName) {
    formerNames_.push_back(std::move(previousFullName));
    return *this;
}

std::string_view ServiceDeclaration::ShortName() const noexcept {
    const std::string_view name = fullName_;
    const auto dot = name.rfind('.');
    // Without a dot the whole name is returned; "tessary.Audio" gives "Audio". The view points
    // into fullName_, so it must not outlive the declaration.
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace tessary
