/*
 * Checks how configuration JSON becomes typed objects and back, and how live objects follow later
 * changes to the data. The serializer tests move values between JSON text, a PropertyTree and a
 * SampleNode or small local struct. Each type's Fields() tuple decides which members take part and
 * under which names. The ConfigNodeTest cases go through a Config instead: they ask for a node by
 * key, patch the tree with Update and watch the same object through the shared pointer they hold.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/config/Config.h"
#include "framework/config/ConfigSerializer.h"
#include "framework/config/LoggerConfiguratorConfigNode.h"
#include "tests/framework/ConfigTestFixture.h"

namespace tessary {
namespace {

using testing_support::ConfigFixture;

enum class Mode : std::int32_t { Off = 0, Fast = 1, Slow = 2 };

struct Endpoint {
    std::string url = "http://default";
    std::int32_t retries = 3;
    std::vector<std::string> tags;

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("url", &Endpoint::url).FormerlyNamed("address"),
                               ConfigField("retries", &Endpoint::retries),
                               ConfigField("tags", &Endpoint::tags));
    }
};

// An abstract member type: written with its instance type.
struct Shape {
    virtual ~Shape() = default;
    [[nodiscard]] virtual double Area() const = 0;
};
struct Square : Shape {
    double side = 1;
    [[nodiscard]] double Area() const override { return side * side; }
    static constexpr auto Fields() { return std::make_tuple(ConfigField("side", &Square::side)); }
};
struct Circle : Shape {
    double radius = 1;
    // The factor 3 keeps the result exact: radius 2 gives 3 * 2 * 2 = 12, which the instance type
    // test expects.
    [[nodiscard]] double Area() const override { return 3 * radius * radius; }
    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("radius", &Circle::radius));
    }
};

// Holds members of many kinds, from integers of differing width and sign to durations, an
// optional, containers and a polymorphic pointer. The initializers double as expected results
// wherever a test checks that defaults came back.
class SampleNode : public ConfigNode {
  public:
    // Appears in log lines the tests match. DerivedSampleNode inherits it, so a cached derived
    // node is reported as 'Tests.SampleNode' too.
    static constexpr std::string_view FullName = "Tests.SampleNode";
    bool enabled = true;
    std::int32_t count = 5;
    std::uint32_t version = 1;
    std::int64_t big = 0;
    double ratio = 0.5;
    std::string name = "sample";
    Mode mode = Mode::Fast;
    std::chrono::seconds period{90};
    std::chrono::sys_seconds stamp{};
    std::optional<std::int32_t> limit;
    Endpoint endpoint;
    std::vector<Endpoint> mirrors;
    std::map<std::string, Endpoint> named;
    std::shared_ptr<Shape> shape;
    std::string secret = "hidden";

    int hookRuns = 0;
    int raisedAfterHook = 0;

    [[nodiscard]] std::string_view Key() const override { return "sample"; }

    static constexpr auto Fields() {
        using N = SampleNode;
        // ToJson writes keys in this order, so moving an entry breaks the exact text in the
        // writing test. The two hook counters are not listed and therefore take no part in reading
        // or writing.
        return std::make_tuple(ConfigField("enabled", &N::enabled),
                               ConfigField("count", &N::count).FormerlyNamed("amount"),
                               ConfigField("version", &N::version), ConfigField("big", &N::big),
                               ConfigField("ratio", &N::ratio), ConfigField("name", &N::name),
                               ConfigField("mode", &N::mode), ConfigField("period", &N::period),
                               ConfigField("stamp", &N::stamp), ConfigField("limit", &N::limit),
                               ConfigField("endpoint", &N::endpoint),
                               ConfigField("mirrors", &N::mirrors), ConfigField("named", &N::named),
                               ConfigField("shape", &N::shape),
                               ConfigField("secret", &N::secret).DontSerializeToConfig());
    }

  protected:
    // Runs before the UpdatedExternally listeners, so a listener that copies hookRuns sees 1 after
    // the first update; 0 would mean the order was reversed.
    void OnContentExternallyUpdated() override { ++hookRuns; }
};

class DerivedSampleNode : public SampleNode {};

class OtherNode : public ConfigNode {
  public:
    std::int32_t value = 1;
    [[nodiscard]] std::string_view Key() const override { return "other"; }
    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("value", &OtherNode::value));
    }
};

// Fills the registry that maps type names in JSON to Shape subclasses. An entry has a full name
// and a module; a former name leads to the type registered under the current name.
struct Shapes {
    Shapes() {
        ConfigInstanceTypes<Shape>::Register<Square>("Tests.Geometry.Square", "Tests");
        ConfigInstanceTypes<Shape>::Register<Circle>("Tests.Geometry.Circle", "Tests");
        ConfigInstanceTypes<Shape>::AddFormerName("Tests.Geometry.Circle", "Tests.OldCircle");
    }
};
// Constructed during static initialization, so the names are known before a test body reads a
// shape.
const Shapes registerShapes;

PropertyTree Tree(std::string_view json) {
    return PropertyTree::Parse(json);
}

TEST(ConfigSerializerTest, ReadsPresentFieldsAndKeepsDefaultsForTheRest) {
    const auto node = std::make_shared<SampleNode>();
    // The string "12" converts to the integer 12. "amount" comes after "count" in the text and
    // still loses, so position does not decide between an own and a former name. The key "unknown"
    // has no field and is passed over without an error.
    ConfigSerializer::Read(*node, Tree(R"({"count":"12","ratio":2.25e1,"endpoint":{"retries":7},)"
                                       R"("amount":99,"unknown":1,"mode":2,"limit":4})"));
    EXPECT_EQ(node->count, 12) << "the own name wins over an earlier one";
    EXPECT_DOUBLE_EQ(node->ratio, 22.5);
    EXPECT_EQ(node->endpoint.retries, 7);
    EXPECT_EQ(node->endpoint.url, "http://default");
    EXPECT_EQ(node->mode, Mode::Slow);
    EXPECT_EQ(node->limit, 4);
    EXPECT_EQ(node->name, "sample");
    EXPECT_TRUE(node->enabled);

    SampleNode old;
    ConfigSerializer::Read(old, Tree(R"({"amount":8,"endpoint":{"address":"http://old"}})"));
    EXPECT_EQ(old.count, 8);
    EXPECT_EQ(old.endpoint.url, "http://old");
}

TEST(ConfigSerializerTest, NullMeansTheFieldsDefault) {
    SampleNode node;
    // Moves the fields away from their defaults first; otherwise the null read below would pass
    // even if it did nothing.
    ConfigSerializer::Read(node,
                           Tree(R"({"count":1,"name":"x","limit":3,"endpoint":{"url":"u"}})"));
    ConfigSerializer::Read(node, Tree(R"({"count":null,"name":null,"limit":null,"endpoint":null,)"
                                      R"("mirrors":[null,{"retries":null}]})"));
    EXPECT_EQ(node.count, 5);
    EXPECT_EQ(node.name, "sample");
    EXPECT_FALSE(node.limit.has_value());
    EXPECT_EQ(node.endpoint.url, "http://default");
    // A null list element still makes an element, with default fields, so two JSON entries give a
    // size of 2.
    ASSERT_EQ(node.mirrors.size(), 2u);
    EXPECT_EQ(node.mirrors[0].url, "http://default");
    EXPECT_EQ(node.mirrors[1].retries, 3);
}

TEST(ConfigSerializerTest, ValuesThatDoNotFitTheirFieldFailWithTheFieldsPath) {
    // Pairs a rejected text with the path the error must carry. Struct fields and map keys are
    // joined with dots, and list elements add their index in brackets.
    struct Case {
        std::string json;
        std::string path;
    };
    // 2147483648 is one more than a signed 32-bit integer can hold, version is unsigned and so
    // refuses -1, and February 2024 has 29 days. The two shape cases lack a usable type name, and
    // the path then stops at the member: "shape", not "shape.side".
    const std::vector<Case> cases = {
        {R"({"count":"twelve"})", "count"},
        {R"({"count":2147483648})", "count"},
        {R"({"count":1.5})", "count"},
        {R"({"version":-1})", "version"},
        {R"({"enabled":"maybe"})", "enabled"},
        {R"({"name":{"a":1}})", "name"},
        {R"({"endpoint":[1]})", "endpoint"},
        {R"({"mirrors":[{"retries":1},{"retries":"x"}]})", "mirrors[1].retries"},
        {R"({"named":{"a":{"tags":"notalist"}}})", "named.a.tags"},
        {R"({"period":"1:00"})", "period"},
        {R"({"stamp":"2024-02-30T00:00:00"})", "stamp"},
        {R"({"shape":{"side":2}})", "shape"},
        {R"({"shape":{"core_InstanceType":"Tests.Nothing, Tests"}})", "shape"},
    };
    for (const Case& c : cases) {
        SampleNode node;
        try {
            ConfigSerializer::Read(node, Tree(c.json));
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const ConfigReadError& error) {
            EXPECT_EQ(error.Path(), c.path) << c.json;
        }
    }
}

TEST(ConfigSerializerTest, WritesCultureIndependentNumbersDurationsAndDates) {
    SampleNode node;
    node.ratio = 1234567.5;
    // This is -(2^53 + 1), which a double cannot represent, so a detour through floating point
    // would change the last digit.
    node.big = -9007199254740993;
    // 49 hours are 2 days and 1 hour, hence "2.01:02:03" with the day count before the dot.
    node.period = std::chrono::hours(49) + std::chrono::minutes(2) + std::chrono::seconds(3);
    node.stamp = std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::hours(13) +
                 std::chrono::minutes(45) + std::chrono::seconds(30);
    node.shape = std::make_shared<Circle>();
    node.named["b"].retries = 1;
    const std::string json = ConfigSerializer::ToJson(node);
    // An empty optional is written as null and empty containers as []. The shape object starts
    // with core_InstanceType, which reading needs to choose the class.
    EXPECT_EQ(json,
              R"({"enabled":true,"count":5,"version":1,"big":-9007199254740993,"ratio":1234567.5,)"
              R"("name":"sample","mode":1,"period":"2.01:02:03","stamp":"2024-05-01T13:45:30",)"
              R"("limit":null,"endpoint":{"url":"http://default","retries":3,"tags":[]},)"
              R"("mirrors":[],"named":{"b":{"url":"http://default","retries":1,"tags":[]}},)"
              R"("shape":{"core_InstanceType":"Tests.Geometry.Circle, Tests","radius":1.0}})");
    EXPECT_EQ(json.find("secret"), std::string::npos);

    // The tree form holds the same values: leaves first, then sub-trees and containers.
    const PropertyTree tree = ConfigSerializer::ToPropertyTree(node);
    SampleNode back;
    ConfigSerializer::Read(back, tree);
    EXPECT_TRUE(ConfigSerializer::Equal(back, node));
    EXPECT_EQ(tree.ToJson().substr(0, 24), R"({"enabled":true,"count":)");
}

TEST(ConfigSerializerTest, DurationAndDateTextsTable) {
    struct Case {
        std::string text;
        std::chrono::milliseconds value;
        std::string written;
    };
    using std::chrono::milliseconds;
    // A lone number counts days, so "7" is 7 * 86400000 ms, while two parts are hours and minutes.
    // A leading minus covers the whole value: one day and half a second give -86400500. When
    // written, a fraction takes seven digits and is dropped at zero.
    const std::vector<Case> durations = {
        {"00:00:00", milliseconds(0), "00:00:00"},
        {"01:02:03", milliseconds(3723000), "01:02:03"},
        {"-1.00:00:00.5", milliseconds(-86400500), "-1.00:00:00.5000000"},
        {"7", milliseconds(7LL * 86400000), "7.00:00:00"},
        {"10:30", milliseconds(37800000), "10:30:00"},
        {"00:00:01.0010000", milliseconds(1001), "00:00:01.0010000"},
    };
    for (const Case& c : durations) {
        struct D {
            std::chrono::milliseconds d{};
            static constexpr auto Fields() { return std::make_tuple(ConfigField("d", &D::d)); }
        } holder;
        ConfigSerializer::Read(holder, Tree("{\"d\":\"" + c.text + "\"}"));
        EXPECT_EQ(holder.d, c.value) << c.text;
        EXPECT_EQ(ConfigSerializer::ToJson(holder), "{\"d\":\"" + c.written + "\"}");
    }
    struct T {
        std::chrono::sys_seconds t{};
        static constexpr auto Fields() { return std::make_tuple(ConfigField("t", &T::t)); }
    };
    // A time without a zone is taken as UTC, an offset is subtracted (15:45:30+02:00 is 13:45:30
    // UTC) and a bare date means midnight.
    const std::vector<std::pair<std::string, std::int64_t>> dates = {
        {"1970-01-01T00:00:00", 0},           {"2024-05-01T13:45:30", 1714571130},
        {"2024-05-01T13:45:30Z", 1714571130}, {"2024-05-01T15:45:30+02:00", 1714571130},
        {"2024-02-29", 1709164800},           {"1969-12-31T23:59:59", -1},
    };
    for (const auto& [text, seconds] : dates) {
        T holder;
        ConfigSerializer::Read(holder, Tree("{\"t\":\"" + text + "\"}"));
        EXPECT_EQ(holder.t.time_since_epoch().count(), seconds) << text;
    }
    T written;
    // Times before 1970 need the day rounded down: -1 second belongs to December 31, whereas
    // division toward zero would put it on January 1.
    written.t = std::chrono::sys_seconds(std::chrono::seconds(-1));
    EXPECT_EQ(ConfigSerializer::ToJson(written), R"({"t":"1969-12-31T23:59:59"})");
}

TEST(ConfigSerializerTest, InstanceTypesAreReadByFullNameModuleOrFormerName) {
    // The module may be left out, extra parts such as Version and Culture do not matter, and a
    // former name matches even with an unknown module.
    for (const std::string& typeName :
         {std::string("Tests.Geometry.Circle, Tests"), std::string("Tests.Geometry.Circle"),
          std::string("Tests.Geometry.Circle, Tests, Version=1.0.0.0, Culture=neutral"),
          std::string("Tests.OldCircle, Whatever")}) {
        SampleNode node;
        ConfigSerializer::Read(
            node, Tree(R"({"shape":{"core_InstanceType":")" + typeName + R"(","radius":2}})"));
        ASSERT_NE(dynamic_cast<Circle*>(node.shape.get()), nullptr) << typeName;
        EXPECT_DOUBLE_EQ(node.shape->Area(), 12) << typeName;
    }
    SampleNode other;
    // A current name given with a module must match the registered one: Circle belongs to "Tests",
    // so "Other" is refused.
    EXPECT_THROW(
        ConfigSerializer::Read(
            other, Tree(R"({"shape":{"core_InstanceType":"Tests.Geometry.Circle, Other"}})")),
        ConfigReadError);
}

class ConfigNodeTest : public ConfigFixture {};

TEST_F(ConfigNodeTest, NodesAreCachedPerSubTreeWhileSomeoneHoldsThem) {
    Config config(Tree(R"({"sample":{"count":2}})"));
    auto first = config.GetDeserializedPropertyTree<SampleNode>("sample");
    auto second = config.GetDeserializedPropertyTree<SampleNode>("sample");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->count, 2);
    // Only the live object gets 40; the tree still says 2. Once both pointers are dropped, a
    // result of 2 proves a new read, since a cached object would show 40.
    first->count = 40;
    first.reset();
    second.reset();
    const auto rebuilt = config.GetDeserializedPropertyTree<SampleNode>("sample");
    EXPECT_EQ(rebuilt->count, 2) << "a dropped node is read again";

    // A node of a derived type serves requests for its base; the other way round is an error.
    Config derived(Tree(R"({"sample":{"count":3}})"));
    const auto asDerived = derived.GetDeserializedPropertyTree<DerivedSampleNode>("sample");
    EXPECT_EQ(derived.GetDeserializedPropertyTree<SampleNode>("sample"), asDerived);
    // The cached object is no OtherNode, so the caller gets a separate, usable node and an error
    // in the log instead of null. The sample data has no "value" key, so the default 1 remains.
    const auto other = derived.GetDeserializedPropertyTree<OtherNode>("sample");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error,
                       "is incompatible with instance cache (type 'Tests.SampleNode'). This error "
                       "might be caused because an incorrect type or property tree key was "
                       "selected for getting a deserialized property tree from Config."));
    EXPECT_EQ(other->value, 1);
}

TEST_F(ConfigNodeTest, MissingOrBrokenDataGivesTheDefaultNodeWithItsLogLines) {
    Config config(
        Tree(R"({"servicesFacade":{"servicesConfig":{"count":4}},"broken":{"count":"x"}})"));
    const auto nested =
        config.GetDeserializedPropertyTree<SampleNode>("servicesFacade/servicesConfig");
    EXPECT_EQ(nested->count, 4);

    const auto missing = config.GetDeserializedPropertyTree<SampleNode>("sample");
    EXPECT_EQ(missing->count, 5);
    EXPECT_EQ(Count(engine::LogLevel::Info,
                    "Could not find property tree data under sample. Defaulting values!"),
              1u);
    EXPECT_EQ(config.GetDeserializedPropertyTree<SampleNode>("sample"), missing)
        << "the default object is kept for the key";
    EXPECT_EQ(Count(engine::LogLevel::Info, "Could not find property tree data under sample."), 1u);

    // Here the first part of the path is absent, which earns a warning. A plain missing key such
    // as "sample" logs at Info only.
    const auto unresolved =
        config.GetDeserializedPropertyTree<SampleNode>("nothing/servicesConfig");
    EXPECT_EQ(unresolved->count, 5);
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Warning,
               "Requested path nothing/servicesConfig cannot be resolved in property tree"));
    EXPECT_FALSE(LogHas(engine::LogLevel::Warning, "Requested path sample"));

    const auto broken = config.GetDeserializedPropertyTree<SampleNode>("broken");
    EXPECT_EQ(broken->count, 5);
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Error, "Error while deserializing config for key broken:\n"));
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "\ncount\n\"x\". Defaulting values"));

    // Without an explicit key, the type alone has to lead to one. That fails for SampleNode and
    // gives null rather than defaults, but works for the logger type, which shows its default
    // filter because the tree has no data for it.
    EXPECT_EQ(config.GetConfigNode<SampleNode>(), nullptr);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error,
                       "Unable to retrieve config node key for config node of type "
                       "'Tests.SampleNode'. Please provide config node explicitly for this type."));
    const auto logger = config.GetConfigNode<LoggerConfiguratorConfigNode>();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->releaseBuildFilterSettings.typeFilter, Severity::Warning | Severity::Error);
}

TEST_F(ConfigNodeTest, UpdateRefreshesLiveNodesInPlaceAndTellsThem) {
    Config config(
        Tree(R"({"sample":{"count":2,"endpoint":{"url":"a","tags":["t"]},)"
             R"("mirrors":[{"url":"m"}],"named":{"k":{"retries":1}}},"other":{"value":1}})"));
    const auto node = config.GetDeserializedPropertyTree<SampleNode>("sample");
    const auto other = config.GetDeserializedPropertyTree<OtherNode>("other");
    int sampleRaised = 0;
    int otherRaised = 0;
    node->UpdatedExternally.Add([&] {
        ++sampleRaised;
        node->raisedAfterHook = node->hookRuns;
    });
    other->UpdatedExternally.Add([&] { ++otherRaised; });
    node->secret = "kept";
    const Endpoint* endpointBefore = &node->endpoint;

    // Nested objects and maps merge by key: endpoint keeps url "a" and gains retries 9, and entry
    // k ends with url "n" and retries 1. The mirrors list is replaced as a whole. "other" is not
    // in the patch, so its listener stays silent.
    config.Update(Tree(R"({"sample":{"count":3,"endpoint":{"retries":9},"named":{"k":{"url":"n"}},)"
                       R"("mirrors":[{"url":"m2"},{"url":"m3"}]},"unrelated":{"x":1}})"));
    EXPECT_EQ(sampleRaised, 1);
    EXPECT_EQ(node->raisedAfterHook, 1) << "the hook runs before the listeners";
    EXPECT_EQ(otherRaised, 0);
    EXPECT_EQ(node->count, 3);
    EXPECT_EQ(&node->endpoint, endpointBefore);
    EXPECT_EQ(node->endpoint.url, "a") << "untouched nested fields stay";
    EXPECT_EQ(node->endpoint.retries, 9);
    EXPECT_EQ(node->named.at("k").retries, 1);
    EXPECT_EQ(node->named.at("k").url, "n");
    ASSERT_EQ(node->mirrors.size(), 2u);
    EXPECT_EQ(node->mirrors[1].url, "m3");
    EXPECT_EQ(node->secret, "kept") << "fields the patch does not touch are not reset";

    // In place equals a fresh read of the patched tree.
    SampleNode fresh;
    ConfigSerializer::Read(fresh, *config.Tree().FindSubTree("sample"));
    // The tree holds no secret, so a fresh read leaves "hidden" and the value must be set by hand
    // before comparing.
    fresh.secret = "kept";
    EXPECT_TRUE(ConfigSerializer::Equal(*node, fresh));
    EXPECT_EQ(config.GetDeserializedPropertyTree<SampleNode>("sample"), node);
}

TEST_F(ConfigNodeTest, NodesFollowTheirDataAwayAndBack) {
    Config config(Tree(R"({"sample":{"count":2},"other":{"value":4}})"));
    const auto node = config.GetDeserializedPropertyTree<SampleNode>("sample");
    // No data exists under "later" yet; the default object is held so that a later patch can fill
    // it.
    const auto missing = config.GetDeserializedPropertyTree<OtherNode>("later");
    int raised = 0;
    int laterRaised = 0;
    node->UpdatedExternally.Add([&] { ++raised; });
    missing->UpdatedExternally.Add([&] { ++laterRaised; });

    config.Update(Tree(R"({"sample":null})"));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(node->count, 5) << "its data is gone: defaults";
    EXPECT_EQ(config.GetDeserializedPropertyTree<SampleNode>("sample"), node);

    config.Update(Tree(R"({"sample":{"count":8},"later":{"value":6}})"));
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(node->count, 8);
    EXPECT_EQ(laterRaised, 1);
    EXPECT_EQ(missing->value, 6) << "a default object takes data that appears for its key";
    EXPECT_EQ(config.GetDeserializedPropertyTree<OtherNode>("later"), missing);

    // A patch value that does not fit: the error line, and the node back at its defaults.
    config.Update(Tree(R"({"sample":{"count":"many"}})"));
    // A failed refresh still notifies, and count goes to the default 5 rather than staying at the
    // earlier 8.
    EXPECT_EQ(raised, 3);
    EXPECT_EQ(node->count, 5);
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Error, "Error while deserializing config for key sample:"));
}

TEST_F(ConfigNodeTest, SeveralPatchesInOneUpdateRefreshEachNodeOnce) {
    Config config(Tree(R"({"sample":{"count":2,"name":"base"}})"));
    const auto node = config.GetDeserializedPropertyTree<SampleNode>("sample");
    int raised = 0;
    node->UpdatedExternally.Add([&] { ++raised; });
    const PropertyTree undo = Tree(R"({"sample":null})");
    const PropertyTree next = Tree(R"({"sample":{"count":7}})");
    // The patches apply in array order: null clears sample, then count 7 arrives. Swapped, the
    // null would come last and leave the node at its defaults.
    const PropertyTree* steps[] = {&undo, &next};
    config.Update(steps);
    // Separate Update calls would each notify; within one call the listener runs once, after both
    // steps.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(node->count, 7);
    EXPECT_EQ(node->name, "sample") << "the null step removed the old data";
}

TEST_F(ConfigNodeTest, ContainersAreReadAndCachedLikeNodes) {
    Config config(Tree(R"({"group":{"list":[{"url":"a"},{"retries":2}]}})"));
    const auto list = config.GetDeserializedContainer<Endpoint>("group/list");
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].url, "a");
    EXPECT_EQ(config.GetDeserializedContainer<Endpoint>("group/list"), list);
    config.Update(Tree(R"({"group":{"list":[{"url":"b"}]}})"));
    // The vector obtained before the update shrinks in place from two elements to one. The size
    // check also guards the indexing after it.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].url, "b");
}

}  // namespace
}  // namespace tessary
