// Categories of a message, derived from the code location that logged it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/logging/CallSite.h"
#include "framework/logging/Log.h"
#include "tests/framework/LogTestOutputs.h"
#include "tests/support/EngineFixture.h"

namespace logtest::shop {

// The tests on real call sites spell out these names, so renaming or moving one changes the
// strings they compare.
class Shop {
  public:
    static tessary::CallSite Buy() { return tessary::CallSite::Current(); }
    void Sell() const { tessary::Log::WarningFormat("sold {0}", 1); }
    // The message comes from the lambda's own call operator, whose compiler-given name has a
    // lambda part after Restock. The class rule reaches it only if that part is dropped and Shop
    // is still found as the class.
    void Restock() const {
        const auto inner = [] { tessary::Log::Warning("restocked"); };
        inner();
    }
    class Till {
      public:
        static tessary::CallSite Open() { return tessary::CallSite::Current(); }
    };
};

template <class T>
class Crate {
  public:
    static tessary::CallSite Pack() { return tessary::CallSite::Current(); }
};

class Stall {
  public:
    void Sell() const { tessary::Log::Warning("stall sold"); }
};

inline tessary::CallSite FreeFunction() {
    return tessary::CallSite::Current();
}

}  // namespace logtest::shop

namespace {

using tessary::CallSite;
using tessary::CategoriesOf;
using tessary::ParseCallerName;
using Categories = std::vector<std::string>;

// ParseCallerName splits the function name and CategoriesOf turns the result into dotted paths,
// outermost first. A name that yields no caller gives an empty list, as main does.
Categories Of(const CallSite& site) {
    // A null file must not reach the string_view constructor, which would measure its length
    // through the pointer.
    const std::string_view file = CallSite::QualifiedNames || !site.File()
                                      ? std::string_view()
                                      : std::string_view(site.File());
    const auto caller = ParseCallerName(site.Function(), file);
    return caller ? CategoriesOf(*caller) : Categories{};
}

TEST(LogCategoryTest, RealCallSitesGiveNamespaceClassAndMethod) {
    if (!CallSite::QualifiedNames) GTEST_SKIP() << "this compiler gives bare function names";
    EXPECT_EQ(
        Of(logtest::shop::Shop::Buy()),
        (Categories{"logtest", "logtest.shop", "logtest.shop.Shop", "logtest.shop.Shop.Buy"}));
    // An enclosing class is part of a nested class's path.
    EXPECT_EQ(Of(logtest::shop::Shop::Till::Open()),
              (Categories{"logtest", "logtest.shop", "logtest.shop.Shop", "logtest.shop.Shop.Till",
                          "logtest.shop.Shop.Till.Open"}));
    // Template arguments are not part of the class name.
    EXPECT_EQ(
        Of(logtest::shop::Crate<std::vector<int>>::Pack()),
        (Categories{"logtest", "logtest.shop", "logtest.shop.Crate", "logtest.shop.Crate.Pack"}));
    // The innermost namespace, shop, takes the place of the class here, so the list is one level
    // shorter than for Shop::Buy.
    EXPECT_EQ(Of(logtest::shop::FreeFunction()),
              (Categories{"logtest", "logtest.shop", "logtest.shop.FreeFunction"}));
}

TEST(LogCategoryTest, CompilerFunctionNamesParse) {
    struct Case {
        const char* function;
        Categories expected;
    };
    // Return types, parameters, template arguments, the [with ...] suffix and lambda parts leave
    // no trace in the paths. A class outside a named namespace gives only its own name: Shop::Buy
    // gives Shop, not Shop.Buy, and {anonymous} counts as no namespace. Logger and Log in tessary
    // give nothing, while tessary::config::Store is treated like other classes.
    const Case cases[] = {
        {"void a::b::Shop::Buy(int)", {"a", "a.b", "a.b.Shop", "a.b.Shop.Buy"}},
        {"static void a::Shop::Buy()", {"a", "a.Shop", "a.Shop.Buy"}},
        {"virtual void ns::Suite_Case_Test::TestBody()",
         {"ns", "ns.Suite_Case_Test", "ns.Suite_Case_Test.TestBody"}},
        {"void a::Shop<T>::Buy(T) [with T = std::vector<int>]", {"a", "a.Shop", "a.Shop.Buy"}},
        {"a::Shop<int>::Buy(int)::<lambda()>", {"a", "a.Shop", "a.Shop.Buy"}},
        {"a::Shop::Buy()::<lambda(int)>::<lambda()>", {"a", "a.Shop", "a.Shop.Buy"}},
        {"a::Shop::Shop(int)", {"a", "a.Shop", "a.Shop.Shop"}},
        {"a::Shop::~Shop()", {"a", "a.Shop", "a.Shop.~Shop"}},
        {"std::map<int, std::vector<int> > a::Shop::Prices() const",
         {"a", "a.Shop", "a.Shop.Prices"}},
        {"const char* a::Shop::Name() const", {"a", "a.Shop", "a.Shop.Name"}},
        {"void a::Shop::operator()()", {"a", "a.Shop", "a.Shop.operator()"}},
        {"bool a::Shop::operator<(const a::Shop&) const", {"a", "a.Shop", "a.Shop.operator<"}},
        {"void {anonymous}::Helper::Run()", {"Helper"}},
        {"void a::{anonymous}::Helper::Run()", {"a", "a.Helper", "a.Helper.Run"}},
        {"void Shop::Buy()", {"Shop"}},
        {"int main()", {}},
        {"void tessary::Logger::AddConfig(const ConfigPtr&)", {}},
        {"static void tessary::Log::Info(const M&, tessary::CallSite)", {}},
        {"void tessary::config::Store::Load()",
         {"tessary", "tessary.config", "tessary.config.Store", "tessary.config.Store.Load"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // The null file makes Of pass an empty one on any compiler, so this test needs no skip.
        EXPECT_EQ(Of(CallSite(c.function, nullptr)), c.expected);
    }
}

TEST(LogCategoryTest, BareFunctionNamesTakeTheFileAsTheClass) {
    // Directory and extension are cut from the path, leaving Shop as a class without a namespace,
    // hence one category and no Shop.Buy.
    const auto caller = ParseCallerName("Buy", "/src/game/Shop.cpp");
    ASSERT_TRUE(caller);
    EXPECT_EQ(CategoriesOf(*caller), (Categories{"Shop"}));
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the fixture has its own.
class LogCategoryRuleTest : public testing_support::EngineFixture {};

TEST_F(LogCategoryRuleTest, RulesApplyToTheClassThatLogged) {
    if (!CallSite::QualifiedNames) GTEST_SKIP() << "this compiler gives bare function names";
    logtest::RecordingOutput::Register();
    (void)logtest::RecordingOutput::Take();
    auto config = std::make_shared<logtest::TestOutputConfig>();
    // Shop::Sell matches both rules and the longer path decides, so Error stops its warning. Stall
    // matches only logtest.shop, where All lets the same severity through.
    config->categories = std::vector<tessary::CategoryConfig>{
        logtest::Rule("logtest.shop", tessary::Severity::All),
        logtest::Rule("logtest.shop.Shop", tessary::Severity::Error)};
    tessary::Log::AddConfig(config);
    // Rules are matched against derived categories; with this off they would hide nothing and all
    // three warnings would be written.
    tessary::Log::SetAutogenerateCategories(true);

    logtest::shop::Shop().Sell();     // hidden: the class rule allows errors only
    logtest::shop::Shop().Restock();  // a lambda logs for its enclosing method
    logtest::shop::Stall().Sell();    // shown: only the namespace rule matches
    const auto written = logtest::RecordingOutput::Take();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].message, "stall sold");
}

}  // namespace
