// Configured class names: full names, module names with version parts, former names (also in
// array and generic forms), the generic-name error, and the registry's class checks built on it.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "framework/services/Core.h"
#include "framework/services/RemoteConfigHandler.h"
#include "framework/services/TypeNameResolver.h"
#include "framework/util/ReflectionUtility.h"

namespace {

using tessary::ReflectionUtility;
using tessary::TypeNameResolver;

// Resolves configured type names against a few invented types that are registered once for the
// whole suite. TypeNameResolver::Resolve gives an empty result for a name that matches nothing,
// but throws for a generic name that lacks its module. RemoteConfigHandlerTypes::Create follows
// the same split, with null in place of the empty result. The last test covers the run-time check
// that a registry class offers a Config property.
class CoreTypeNameTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ReflectionUtility::RegisterType("names.Handler", "names_module");
        // The former name carries its former module, and lookups may give it with or without that
        // module.
        ReflectionUtility::AddFormerTypeName("names.Handler", "names.OldHandler, old_module");
        // Array and generic forms are registered as types of their own under their full text, so a
        // rewritten name must match that text exactly, arguments included.
        ReflectionUtility::RegisterType("names.Handler[]", "names_module");
        ReflectionUtility::RegisterType("names.Box`1[[names.Handler, names_module]]",
                                        "names_module");
        ReflectionUtility::RegisterType(
            "names.Pair`2[[names.Handler, names_module],[names.Other, "
            "other_module]]",
            "names_module");
        ReflectionUtility::RegisterType("names.Other", "other_module");
    }
};

TEST_F(CoreTypeNameTest, ResolvesFullNamesModulesAndFormerNames) {
    struct Case {
        const char* typeName;
        const char* resolved;  // null: no class
    };
    const Case cases[] = {
        {"names.Handler", "names.Handler"},
        {"names.Handler, names_module", "names.Handler"},
        {" names.Handler ,  names_module , Version=1.2.0.0, Culture=neutral, PublicKeyToken=null",
         "names.Handler"},
        {"names.Handler, another_module", nullptr},
        {"names.OldHandler", "names.Handler"},
        {"names.OldHandler, old_module, Version=0.9.0.0", "names.Handler"},
        {"names.OldHandler[]", "names.Handler[]"},
        {"names.Box`1[[names.Handler, names_module]], names_module",
         "names.Box`1[[names.Handler, names_module]]"},
        {"names.Box`1[[names.OldHandler, old_module, Version=1.0.0.0]], names_module",
         "names.Box`1[[names.Handler, names_module]]"},
        {"names.Pair`2[[names.OldHandler, old_module],[names.Other, other_module]], names_module",
         "names.Pair`2[[names.Handler, names_module],[names.Other, other_module]]"},
        {"names.Unknown", nullptr},
        {"names.Unknown[]", nullptr},
        {"", nullptr},
        {", names_module", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        const auto type = TypeNameResolver::Resolve(c.typeName);
        ASSERT_EQ(type.has_value(), c.resolved != nullptr);
        // Rows that expect no class have a null text, which must not reach the string comparison.
        if (type) {
            EXPECT_EQ(type->fullName, c.resolved);
        }
    }
}

TEST_F(CoreTypeNameTest, GenericNameWithoutModuleIsAnError) {
    const char* name = "names.Box`1[[names.Handler, names_module]]";
    EXPECT_TRUE(TypeNameResolver::IsGenericName(name));
    // Square brackets alone do not make a name generic: an array name has them too.
    EXPECT_FALSE(TypeNameResolver::IsGenericName("names.Handler[], names_module"));
    // Caught by hand instead of with EXPECT_THROW, because the message is compared as well.
    try {
        (void)TypeNameResolver::Resolve(name);
        FAIL() << "no error raised";
    } catch (const tessary::InvalidTypeNameError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Invalid type name exception for type 'names.Box`1[[names.Handler, "
                  "names_module]]'. Generic types names are required to have assembly name "
                  "specified");
    }
    // Creating a handler lets this error through, while a name that is merely unknown gives null,
    // as the next test shows.
    EXPECT_THROW((void)tessary::RemoteConfigHandlerTypes::Create(name),
                 tessary::InvalidTypeNameError);
}

TEST_F(CoreTypeNameTest, HandlerClassesAreCreatedByConfiguredName) {
    struct Case {
        const char* typeName;
        bool created;
    };
    // Besides the name, the module must match if one is given, and the class must be a handler
    // class. "names.Handler" is registered by the fixture and still gives null.
    const Case cases[] = {
        {"tessary.PluginsRemoteConfigHandler", true},
        {"tessary.PluginsRemoteConfigHandler, tessary_framework", true},
        {"tessary.PluginsRemoteConfigHandler, some_other_module", false},
        {"names.Handler", false},  // a class, but no handler class
        {"tessary.NoSuchHandler", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        const auto handler = tessary::RemoteConfigHandlerTypes::Create(c.typeName);
        ASSERT_EQ(handler != nullptr, c.created);
        if (handler) {
            EXPECT_FALSE(handler->IsAwaitable());
        }
    }
}

// Empty on purpose: the missing Config member is what the check has to detect.
struct WithoutConfig {};

TEST_F(CoreTypeNameTest, RegistryClassWithoutConfigPropertyIsRejected) {
    // Both calls compile, with or without the property; its absence is reported at run time as a
    // logic_error.
    EXPECT_NO_THROW(tessary::RequireConfigProperty<tessary::Core>("tessary.Core"));
    try {
        tessary::RequireConfigProperty<WithoutConfig>("tests.WithoutConfig");
        FAIL() << "no error raised";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Type 'tests.WithoutConfig' does not contain public static Config property and "
                  "as such is not fit to be treated as 'Core' class.");
    }
}

}  // namespace
