// The registry's start-up order: required and initialise-after lists (and their older names),
// the undeclared-list rule, optional services, obsolete interfaces, the dependency-check errors
// and the dependency cycle.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/framework/CoreTestServices.h"

namespace {

using namespace core_test;
using tessary::Core;
using tessary::CoreInitializationError;
using tessary::CyclicDependencyError;

// Begins with a newline because it is appended straight to the list of problems. The expected
// texts below wrap their first part in std::string, since two plain C strings cannot be joined
// with +.
constexpr const char* CheckAdvice =
    "\nCheck Service Facade Config Node, install missing services or remove redundant "
    "implementations of services.";

// One successful start-up. The table is held as a function, so a ServiceTable is built only when
// the test calls it, not while the static array is being initialised.
struct OrderCase {
    // Becomes the last part of the googletest test name, so it must be unique within its array and
    // hold only letters, digits and underscores.
    const char* name;
    std::function<ServiceTable()> table;
    std::vector<std::string> order;  // classes started, in order; success expected
};

// googletest finds this overload by argument-dependent lookup and prints the case name; without it
// a failure would show the parameter as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

const OrderCase OrderCases[] = {
    {"RequiredServiceStartsFirst",
     [] {
         // The interface rows put 0 before 1, but Service0 requires ITest1, so Service1 is moved
         // ahead: 1, 0.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<0>().RequiredServices<ITest<1>>())
             .Add(Service<1>().RequiredServices<>());
     },
     {"tests.Service1", "tests.Service0"}},
    {"InitializeAfterWaitsForPresentServicesAndIgnoresAbsentOnes",
     [] {
         // Absence is tolerated in an initialise-after list: ITest2 has an interface row but no
         // implementation and is skipped, while ITest1 is present and still holds Service0 back.
         // The same gap in a required list fails the dependency check.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(CoreFace<2>())  // no class: absent
             .Add(Service<0>().RequiredServices<>().InitializeAfterServices<ITest<2>, ITest<1>>())
             .Add(Service<1>().RequiredServices<>());
     },
     {"tests.Service1", "tests.Service0"}},
    {"DependenciesAreVisitedInListOrderNotDeclarationOrder",
     [] {
         // Service0 names ITest2 before ITest1, yet 1 starts before 2. The order inside a required
         // list does not decide which dependency starts first; the order of the services in the
         // table does.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(CoreFace<2>())
             .Add(Service<0>().RequiredServices<ITest<2>, ITest<1>>())
             .Add(Service<1>().RequiredServices<>())
             .Add(Service<2>().RequiredServices<>());
     },
     {"tests.Service1", "tests.Service2", "tests.Service0"}},
    {"EmptyRequiredListKeepsDiscoveryOrder",
     [] {
         // The class rows are deliberately reversed. With no dependencies to move anything, the
         // result follows the interface rows, 0 then 1, and not the class rows.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<1>().RequiredServices<>())
             .Add(Service<0>().RequiredServices<>());
     },
     {"tests.Service0", "tests.Service1"}},
    {"InitializeAfterWithoutRequiredHasOnlyThoseDependencies",
     [] {
         // An initialise-after list alone counts as a declaration. Service0 therefore waits only
         // for ITest1 and does not fall under the rule for undeclared lists, which would make a
         // core service depend on itself and end in a cycle.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<0>().InitializeAfterServices<ITest<1>>())
             .Add(Service<1>().RequiredServices<>());
     },
     {"tests.Service1", "tests.Service0"}},
    {"UndeclaredOptionalServiceStartsAfterEveryCoreService",
     [] {
         // Service5 declares neither list, so it waits for the core services although its rows
         // come first in the table. An empty RequiredServices<>() would have let it start ahead of
         // them, as the next case shows.
         return ServiceTable("tests")
             .Add(OptionalFace<5>())
             .Add(Service<5>())
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<0>().RequiredServices<>())
             .Add(Service<1>().RequiredServices<>());
     },
     {"tests.Service0", "tests.Service1", "tests.Service5"}},
    {"OptionalServicesComeFirstInDiscoveryOrder",
     [] {
         // Declaring an empty required list frees Service5 from waiting for the core services.
         // Both optional services then precede Service0, even though the core rows were added
         // first.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(Service<0>().RequiredServices<>())
             .Add(OptionalFace<5>())
             .Add(Service<5>().RequiredServices<>())
             .Add(Service<6>().RequiredServices<>());  // identified by its own class
     },
     {"tests.Service5", "tests.Service6", "tests.Service0"}},
    {"ConsentLikeServiceStartsBeforeTheServicesThatWaitForIt",
     [] {
         // The class rows come as 4, 6, 3, but 4 waits for ITest3 and 6 requires it, so 3 starts
         // first. ITest9 and ITest8 have no rows in this table and hold nobody back.
         return ServiceTable("tests")
             .Add(OptionalFace<3>())  // consent
             .Add(OptionalFace<4>())  // cross-promotion
             .Add(OptionalFace<6>())  // analytics
             .Add(Service<4>().InitializeAfterServices<ITest<3>, ITest<9>>())
             .Add(Service<6>().RequiredServices<ITest<3>>())
             .Add(Service<3>().InitializeAfterServices<ITest<8>>());
     },
     {"tests.Service3", "tests.Service4", "tests.Service6"}},
    {"OlderListNamesAreReadWhenTheNewerAreAbsent",
     [] {
         // Service0 needs 2 through the older required name, and 2 waits for 1 through the older
         // initialise-after name, giving 1, 2, 0. Service2 also shows that a newer required list
         // does not hide an older initialise-after list.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(CoreFace<2>())
             .Add(Service<0>().RequiredModules<ITest<2>>())
             .Add(Service<1>().RequiredServices<>())
             .Add(Service<2>().RequiredServices<>().InitializeAfterModules<ITest<1>>());
     },
     {"tests.Service1", "tests.Service2", "tests.Service0"}},
    {"NewerListNameWinsOverTheOlder",
     [] {
         // The empty newer list replaces the older one instead of being merged with it. Were
         // ITest1 still read from RequiredModules, Service1 would have to start first.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<0>().RequiredServices<>().RequiredModules<ITest<1>>())
             .Add(Service<1>().RequiredServices<>());
     },
     {"tests.Service0", "tests.Service1"}},
    {"ObsoleteInterfaceIsMatchedByADerivedIdentifyingInterface",
     [] {
         // No class is registered for ITest7 itself. Because that interface is marked obsolete,
         // Service8, identified by an interface derived from it, satisfies Service0's requirement
         // and must start before it.
         return ServiceTable("tests")
             .Add(ServiceDeclaration::Interface<ITest<7>>(FaceName(7)).Obsolete())
             .Add(CoreFace<0>())
             .Add(ServiceDeclaration::Interface<IDerivedTest<8, 7>, ITest<7>>(FaceName(8))
                      .ServiceTypeKey("test8Type", ClassName(8))
                      .ServiceInitializationConfiguration(true))
             .Add(Service<0>().RequiredServices<ITest<7>>())
             .Add(ServiceDeclaration::Class<SyncTest<8, 0, IDerivedTest<8, 7>>, IDerivedTest<8, 7>>(
                      ClassName(8))
                      .RequiredServices<>());
     },
     {"tests.Service8", "tests.Service0"}},
};

class CoreOrderingTest : public CoreFixture, public ::testing::WithParamInterface<OrderCase> {};

// Compares two independent records of the order: the journal of init calls and the registry's own
// list. Both comparisons are exact, so a service that is missing, extra or started twice fails the
// case.
TEST_P(CoreOrderingTest, StartsServicesInDependencyOrder) {
    Use(GetParam().table());
    Start();
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(TheJournal().Inits(), GetParam().order);
    EXPECT_EQ(Core::ServiceOrder(), GetParam().order);
    EXPECT_TRUE(Core::IsInitialized());
    // The [0] is evaluated only when the expectation fails, which means the list has at least one
    // line, so indexing it is valid.
    EXPECT_TRUE(Lines(engine::LogLevel::Error).empty()) << Lines(engine::LogLevel::Error)[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreOrderingTest, ::testing::ValuesIn(OrderCases),
                         [](const auto& test) { return std::string(test.param.name); });

// One start-up that the dependency check must reject. The text is compared in full, so punctuation
// and line breaks count.
struct CheckCase {
    const char* name;
    std::function<ServiceTable()> table;
    std::string error;  // the one error line of the dependency check
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

const CheckCase CheckCases[] = {
    {"MissingRequiredServiceIsNamed",
     [] {
         // ITest1 has an interface row but no implementation, which counts as missing. The message
         // gives the missing interface without the "tests." prefix, unlike the requiring service.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())  // like the frame host without class
             .Add(Service<0>().RequiredServices<ITest<1>>());
     },
     std::string("Cannot Initialize Core. Services required by 'tests.Service0' are not set up "
                 "correctly.\nMissing required services: 'ITest1'.") +
         CheckAdvice},
    {"SeveralMissingServicesAreListedInDeclarationOrder",
     [] {
         // Missing names follow the required list, here ITest2 then ITest1, and not the order of
         // the interface rows.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(CoreFace<2>())
             .Add(Service<0>().RequiredServices<ITest<2>, ITest<1>>());
     },
     std::string("Cannot Initialize Core. Services required by 'tests.Service0' are not set up "
                 "correctly.\nMissing required services: 'ITest2', 'ITest1'.") +
         CheckAdvice},
    {"TwoImplementationsOfARequiredInterfaceAreRedundant",
     [] {
         // Two classes implement ITest3, and the check refuses to choose between them. Each
         // implementation is followed by ", ", the last one included, so the expected text keeps a
         // trailing separator before the advice.
         return ServiceTable("tests")
             .Add(OptionalFace<3>())
             .Add(Service<3, 0>().RequiredServices<>())
             .Add(Service<3, 1>().RequiredServices<>())
             .Add(CoreFace<0>())
             .Add(Service<0>().RequiredServices<ITest<3>>());
     },
     std::string("Cannot Initialize Core. Services required by 'tests.Service0' are not set up "
                 "correctly.\nRedundant implementations found of required service types:\n"
                 "'tests.ITest3': 'tests.Service3', 'tests.Service3b', ") +
         CheckAdvice},
    {"MissingAndRedundantTogether",
     [] {
         // Finding a missing service does not end the check: both problems go into a single error,
         // missing services first and redundant ones after.
         return ServiceTable("tests")
             .Add(OptionalFace<3>())
             .Add(Service<3, 0>().RequiredServices<>())
             .Add(Service<3, 1>().RequiredServices<>())
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<0>().RequiredServices<ITest<1>, ITest<3>>());
     },
     std::string("Cannot Initialize Core. Services required by 'tests.Service0' are not set up "
                 "correctly.\nMissing required services: 'ITest1'.\nRedundant implementations "
                 "found of required service types:\n'tests.ITest3': 'tests.Service3', "
                 "'tests.Service3b', ") +
         CheckAdvice},
    {"ObsoleteMarkIsWhatLetsADerivedInterfaceMatch",
     [] {
         // The counterpart of the obsolete-interface order case. ITest7 lacks the mark here, so
         // Service8 does not count as its implementation even though its interface derives from
         // ITest7.
         return ServiceTable("tests")
             .Add(ServiceDeclaration::Interface<ITest<7>>(FaceName(7)))
             .Add(ServiceDeclaration::Interface<IDerivedTest<8, 7>, ITest<7>>(FaceName(8))
                      .ServiceTypeKey("test8Type", ClassName(8)))
             .Add(CoreFace<0>())
             .Add(Service<0>().RequiredServices<ITest<7>>())
             .Add(ServiceDeclaration::Class<SyncTest<8, 0, IDerivedTest<8, 7>>, IDerivedTest<8, 7>>(
                      ClassName(8))
                      .RequiredServices<>());
     },
     std::string("Cannot Initialize Core. Services required by 'tests.Service0' are not set up "
                 "correctly.\nMissing required services: 'ITest7'.") +
         CheckAdvice},
};

class CoreDependencyCheckTest : public CoreFixture,
                                public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CoreDependencyCheckTest, FailsTheStartupWithTheExactErrorAndStartsNothing) {
    Use(GetParam().table());
    int failed = 0;
    // Added before Start() so that the handler is in place when the failure is announced.
    Core::InitializationFailed().Add([&] { ++failed; });
    Start();
    // An empty optional is not equal to one holding false, so this tells a reported failure from a
    // start-up that reported nothing.
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(TheJournal().events.empty());
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_FALSE(Core::IsInitializing());
    const auto errors = Lines(engine::LogLevel::Error);
    // Fatal on purpose: with no error line, errors[0] below would read past the end.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], GetParam().error);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "'Core' initialization finished with failure."));
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreDependencyCheckTest, ::testing::ValuesIn(CheckCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct CycleCase {
    const char* name;
    std::function<ServiceTable()> table;
    std::string item;  // the entry the cycle was found on
};

void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.name;
}

const CycleCase CycleCases[] = {
    {"ServicesRequiringEachOther",
     [] {
         // The walk enters Service0, goes on to Service1 and comes back to Service0, so the entry
         // where it began is the one named.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<0>().RequiredServices<ITest<1>>())
             .Add(Service<1>().RequiredServices<ITest<0>>());
     },
     "tests.Service0 (tests.ITest0)"},
    {"ThroughAThirdService",
     [] {
         // Initialise-after links close a cycle just as required ones do: 1 requires 2, and 2
         // waits for 1. Service0 lies outside the loop and is not named.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(CoreFace<2>())
             .Add(Service<0>().RequiredServices<>())
             .Add(Service<1>().RequiredServices<ITest<2>>())
             .Add(Service<2>().RequiredServices<>().InitializeAfterServices<ITest<1>>());
     },
     "tests.Service1 (tests.ITest1)"},
    {"CoreServiceDeclaringNeitherListRequiresItself",
     [] {
         // Service0 depends on nothing, so the only possible loop is Service1 on itself. Core
         // services must therefore declare at least one list, even an empty one.
         return ServiceTable("tests")
             .Add(CoreFace<0>())
             .Add(CoreFace<1>())
             .Add(Service<0>().RequiredServices<>())
             .Add(Service<1>());
     },
     "tests.Service1 (tests.ITest1)"},
};

class CoreCycleTest : public CoreFixture, public ::testing::WithParamInterface<CycleCase> {};

// Unlike a failed dependency check, which reports false through the callback, a cycle leaves
// Start() as an exception and the callback is never called.
TEST_P(CoreCycleTest, RaisesTheCycleToTheCallerWithTheItemNested) {
    Use(GetParam().table());
    // Used twice: as the nested error's whole text, and in quotes at the end of the outer message,
    // where the item's own quote and the closing one stand side by side.
    const std::string inner = "Cyclic dependency found on item '" + GetParam().item + "'";
    try {
        Start();
        FAIL() << "no error raised";
    } catch (const CoreInitializationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Core initialization failed. Cyclic dependency between services found. Details "
                  "can be found in inner exception:\n'" +
                      inner + "'");
        try {
            // Does nothing when no exception is nested, so reaching the next line means the cause
            // was lost.
            std::rethrow_if_nested(error);
            ADD_FAILURE() << "no inner error";
        } catch (const CyclicDependencyError& cause) {
            EXPECT_EQ(std::string(cause.what()), inner);
        }
    }
    // Also covers services outside the loop, such as Service0 in the second case: the whole order
    // is settled before any service is started.
    EXPECT_TRUE(TheJournal().events.empty());
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(Core::IsInitializing());
    EXPECT_FALSE(Core::IsInitialized());

    // The registry is not stuck: the next start-up runs (and meets the same cycle).
    EXPECT_THROW(Core::Initialize(), CoreInitializationError);
    EXPECT_FALSE(LogHas(engine::LogLevel::Warning, "Core is in process of initialization"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreCycleTest, ::testing::ValuesIn(CycleCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
