// Composite formats, and the rule that a message no output accepts is never formatted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/logging/Log.h"
#include "tests/framework/LogTestOutputs.h"
#include "tests/support/EngineFixture.h"

namespace logtest {
// An argument whose formatting is observable.
struct Observed {
    int value = 0;
    // Static, so formatting a copy of the argument counts as well as formatting the original. It
    // outlives a test, which is why the fixture's SetUp sets it back to 0.
    static inline int formats = 0;
};
}  // namespace logtest

template <>
struct fmt::formatter<logtest::Observed> : fmt::formatter<int> {
    // The count rises once per placeholder that prints an Observed, so "{0}{1}" with two of them
    // adds 2. Parsing of format options is inherited from the int formatter and does not count.
    auto format(const logtest::Observed& o, fmt::format_context& context) const {
        ++logtest::Observed::formats;
        return fmt::formatter<int>::format(o.value, context);
    }
};

namespace {

using logtest::Observed;
using logtest::RecordingOutput;
using logtest::Rule;
using logtest::TestOutputConfig;
using tessary::Log;
using tessary::MessageArg;
using tessary::MessageArgs;
using tessary::Severity;

TEST(MessageArgsTest, FormatsCompositeFormatsThroughFmt) {
    struct Case {
        const char* format;
        std::string expected;
    };
    const double pi = 3.14159;
    const int n = 42;
    const std::string word = "zoo";
    // Index 0 is pi, 1 is n and 2 is word in each row. For example, 42 is 2A in hexadecimal, so X4
    // pads it to 002A while x gives 2a, and D5 pads the decimal digits to 00042.
    const Case cases[] = {
        {"{0} and {1} and {2}", "3.14159 and 42 and zoo"},
        {"{2}{1}{0}{1}",
         "zoo423.14159"
         "42"},
        {"{1:X4}|{1:x}|{1:D5}|{1:d}", "002A|2a|00042|42"},
        {"{0:F2}|{0:F}|{0:N1}|{0:E2}", "3.14|3.14|3.1|3.14E+00"},
        {"[{2,5}][{2,-5}][{1,4}]", "[  zoo][zoo  ][  42]"},
        {"{{literal}} {0:.1f}", "{literal} 3.1"},
        {"{3}", "{3}"},                  // index past the arguments: the format unchanged
        {"{0", "{0"},                    // unclosed: the format unchanged
        {"{0:Q7} tail", "{0:Q7} tail"},  // unknown format options: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // A format that cannot be applied comes back as its own text instead of raising an
        // exception, which the last three rows rely on.
        EXPECT_EQ(MessageArgs(c.format, pi, n, word).GetMessage(), c.expected);
    }
}

TEST(MessageArgsTest, ArgumentCountSelectsTheForm) {
    const int one = 1;
    // The doubled braces stay doubled here, while the "{{literal}}" row above loses one of each
    // pair because arguments were given.
    EXPECT_EQ(MessageArgs("{0} {{x}}").GetMessage(), "{0} {{x}}");  // no arguments: unchanged
    EXPECT_EQ(MessageArgs("{0}", one).argsCount, 1);
    EXPECT_EQ(MessageArgs("{0}{1}", one, "b").GetMessage(), "1b");
    const std::string four = "four";
    const std::vector<MessageArg> list = {1, "two", 3.5, four, 'c'};  // numbers are copied
    // The reversed indexes show that each position is looked up in the list: c, four, 3.5, two, 1.
    // The list form is marked by ParametersCount.
    const MessageArgs array("{4}{3}{2}{1}{0}", list);
    EXPECT_EQ(array.argsCount, MessageArgs::ParametersCount);
    EXPECT_EQ(array.GetMessage(), "cfour3.5two1");
    MessageArgs odd("{0}", one);
    // GetMessage looks at the count when it is called, so a change after construction still alters
    // which form is used.
    odd.argsCount = 9;  // any other count: the format unchanged
    EXPECT_EQ(odd.GetMessage(), "{0}");
    const char* null = nullptr;
    // A null character pointer prints as empty text, leaving just the brackets.
    EXPECT_EQ(MessageArgs("[{0}]", null).GetMessage(), "[]");
}

class LogDeferredFormatTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The record and the format counter are both static, so whatever an earlier test left in
        // them has to go before this one starts.
        RecordingOutput::Register();
        (void)RecordingOutput::Take();
        Observed::formats = 0;
    }
    // Goes through one to four arguments, a priority, a list, a bare object and a callable. The
    // Format calls alone hold 13 placeholders, so a single path that formats too early shows up as
    // a count above 0.
    static void LogEveryForm(const Observed& o) {
        Log::InfoFormat("{0}", o);
        Log::InfoFormat("{0}{1}", o, o);
        Log::InfoFormat("{0}{1}{2}", o, o, o);
        Log::InfoFormat("{0}{1}{2}{3}", o, o, o, o);
        Log::InfoFormat(3u, "{0}", o);
        // The list is built before the logger can decide anything, so wrapping an Observed in a
        // MessageArg must not format it yet.
        const std::vector<MessageArg> list = {o, o};
        Log::InfoFormat("{0}{1}", list);
        Log::Info(o);
        // The formatting sits inside the callable, so the counter moves here just when the logger
        // invokes it.
        Log::Info([&o] { return fmt::format("{}", o); });
    }
    // Has to be a member of the same class as LogEveryForm, because the rule below is built from
    // the class name parsed out of this call site.
    static tessary::CallSite Here() { return tessary::CallSite::Current(); }
    static void ErrorFromAnotherFunction() { Log::Error("another function"); }
};

TEST_F(LogDeferredFormatTest, SuppressedMessagesAreNeverFormatted) {
    auto bySeverity = std::make_shared<TestOutputConfig>();
    bySeverity->typeFilter = Severity::Warning | Severity::Error;
    Log::AddConfig(bySeverity);
    const Observed o{5};
    LogEveryForm(o);
    EXPECT_EQ(Observed::formats, 0);

    // Suppressed by a category rule of the caller's class.
    Log::RemoveConfig(bySeverity);
    // Its type filter is left at the default, which lets Info through, so the category rule is
    // what has to stop the messages this time.
    auto byRule = std::make_shared<TestOutputConfig>();
    // The class of LogEveryForm as this compiler names it.
    const auto caller = tessary::ParseCallerName(Here().Function(), Here().File());
    ASSERT_TRUE(caller);
    byRule->categories = std::vector<tessary::CategoryConfig>{
        Rule(tessary::CategoriesOf(*caller).front(), Severity::Error)};
    Log::AddConfig(byRule);
    // The rule is matched against generated categories; with generation off it would not hold the
    // messages back.
    Log::SetAutogenerateCategories(true);
    LogEveryForm(o);
    EXPECT_EQ(Observed::formats, 0);
    EXPECT_TRUE(RecordingOutput::Take().empty());
    // Log() is the fixture's engine log, while Log:: names the logger class: a name before :: is
    // looked up without regard to functions.
    EXPECT_EQ(Log().Entries().size(), 0u);
}

TEST_F(LogDeferredFormatTest, AcceptedMessagesAreFormattedOncePerCall) {
    auto a = std::make_shared<TestOutputConfig>();
    auto b = std::make_shared<TestOutputConfig>();
    Log::AddConfig(a);
    Log::AddConfig(b);
    const Observed o{7};
    Log::InfoFormat("v={0}", o);
    // Two configurations accept the message, yet the text is built once and handed to both
    // outputs.
    EXPECT_EQ(Observed::formats, 1);
    const auto written = RecordingOutput::Take();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].message, "v=7");
    EXPECT_EQ(written[1].message, "v=7");

    // The same holds for a callable: one invocation, two deliveries.
    int built = 0;
    Log::Info([&built] {
        ++built;
        return std::string("built");
    });
    EXPECT_EQ(built, 1);
    EXPECT_EQ(RecordingOutput::Take().size(), 2u);
}

TEST_F(LogDeferredFormatTest, CategoriesAreDerivedOnlyWhenARuleNeedsThem) {
    auto& logger = Log::Instance();
    Log::SetAutogenerateCategories(true);
    Log::Info("no rules anywhere");
    // Generation is on, but no configuration has rules yet, so no call site is examined.
    EXPECT_EQ(logger.DerivedCallSites(), 0u);

    auto config = std::make_shared<TestOutputConfig>();
    config->typeFilter = Severity::Error;
    // The rule names a category this test does not belong to, so it makes the logger derive
    // categories without rejecting the errors below.
    config->categories = std::vector<tessary::CategoryConfig>{Rule("X", Severity::All)};
    Log::AddConfig(config);
    Log::Warning("fails the severity before any rule");
    EXPECT_EQ(logger.DerivedCallSites(), 0u);

    for (int i = 0; i < 3; ++i) Log::Error("passes the severity");
    // A different line of the same function adds no call site: four errors from here still count
    // as 1.
    Log::Error("same function, same categories");
    EXPECT_EQ(logger.DerivedCallSites(), 1u);
    ErrorFromAnotherFunction();
    EXPECT_EQ(logger.DerivedCallSites(), 2u);
    // Three errors from the loop, one after it and one from the other function make 5; the warning
    // was rejected.
    EXPECT_EQ(RecordingOutput::Take().size(), 5u);
}

}  // namespace
