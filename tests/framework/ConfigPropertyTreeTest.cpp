/*
 * Exercises PropertyTree without typed nodes: parsing, lookup, writing, patching and building
 * counter-patches. A tree holds leaves, which keep their source text and type, and child trees,
 * which are either sub-trees or containers of list elements; many expectations turn on which kind
 * a key has. The tests parse text with the Tree helper, act on the result and often compare
 * ToJson() text, where leaves come before child trees. The update test runs on the engine fixture
 * because it also checks the log.
 */
#include "framework/config/PropertyTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/ConfigTestFixture.h"

namespace tessary {
namespace {

using testing_support::ConfigFixture;

PropertyTree Tree(std::string_view json) {
    return PropertyTree::Parse(json);
}

TEST(ConfigPropertyTreeTest, KeepsLeafTextsAndTypesAndWritesLeavesBeforeTrees) {
    // A number of 24 digits exceeds a 64-bit integer, and 1.50 and 1E3 would lose their spelling
    // as doubles, so values must stay text from parsing to writing.
    const PropertyTree tree =
        Tree(R"({"sub":{"b":1},"n":1.50,"big":123456789012345678901234,"neg":-7,"s":"x","t":true,)"
             R"("z":null,"list":[3,{"k":"v"},"w",[]],"e":1E3})");
    const Property* n = tree.FindProperty("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value, "1.50");
    EXPECT_EQ(n->type, PropertyType::Number);
    EXPECT_EQ(tree.FindProperty("big")->value, "123456789012345678901234");
    EXPECT_EQ(tree.FindProperty("t")->type, PropertyType::Boolean);
    EXPECT_TRUE(tree.FindProperty("z")->IsNull());
    EXPECT_EQ(tree.FindProperty("s")->type, PropertyType::String);
    EXPECT_NE(tree.FindSubTree("sub"), nullptr);
    EXPECT_EQ(tree.FindSubTree("list"), nullptr) << "a container is not a sub-tree";
    ASSERT_NE(tree.FindTree("list"), nullptr);
    EXPECT_EQ(tree.FindTree("list")->ElementCount(), 4u);
    // Leaves in the order added, then sub-trees and containers; containers keep element order.
    EXPECT_EQ(tree.ToJson(),
              R"({"n":1.50,"big":123456789012345678901234,"neg":-7,"s":"x","t":true,"z":null,)"
              R"("e":1E3,"sub":{"b":1},"list":[3,{"k":"v"},"w",[]]})");
}

TEST(ConfigPropertyTreeTest, LaterDuplicateKeysReplaceEarlierOnes) {
    struct Case {
        const char* json;
        const char* written;  // one entry per key, the last one read
    };
    // A key exists in one kind only: when a sub-tree follows a leaf, or the reverse, the earlier
    // entry goes away. In the third case "a" is set three times and ends as "4", still ahead of
    // "b".
    const Case cases[] = {
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"({"a":"x","b":0,"a":null})", R"({"a":null,"b":0})"},  // a leaf keeps its place
        {R"({"a":1,"b":2,"a":3,"a":"4"})", R"({"a":"4","b":2})"},
        {R"({"o":{"k":1,"k":true}})", R"({"o":{"k":true}})"},
        {R"({"l":[{"k":1,"k":2}]})", R"({"l":[{"k":2}]})"},
        {R"({"a":1,"a":{"x":2}})", R"({"a":{"x":2}})"},
        {R"({"b":{"y":1},"b":3})", R"({"b":3})"},
        {R"({"c":{"x":1},"c":{"y":2}})", R"({"c":{"y":2}})"},  // replaced, not merged
        {R"({"l":[1],"l":2})", R"({"l":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const PropertyTree tree = Tree(c.json);
        EXPECT_EQ(tree.ToJson(), c.written);
        EXPECT_EQ(tree, Tree(c.written));
    }
}

TEST(ConfigPropertyTreeTest, APatchWithDuplicateKeysMergesItsLastValues) {
    PropertyTree live = Tree(R"({"node":{"x":0,"y":0}})");
    live.Update(Tree(R"({"node":{"x":1,"y":7,"x":5}})"));
    EXPECT_EQ(live.ToJson(), R"({"node":{"x":5,"y":7}})");
    // This patch names only x, so the result holds the live x, 5, once and leaves y out.
    const PropertyTree patch = Tree(R"({"node":{"x":1,"x":2}})");
    EXPECT_EQ(PropertyTree::ThreeWayMerge(patch, live, live).ToJson(), R"({"node":{"x":5}})");
}

TEST(ConfigPropertyTreeTest, EscapesExactlyTheListedCharacters) {
    struct Case {
        std::string text;
        std::string written;
    };
    // The cases probe the edges of the escaped ranges: U+0600 and U+0604 are escaped, their
    // neighbours U+05FF and U+0605 are not. The slash stays as it is. The string starting with a
    // zero byte needs its explicit length of 3, or it would end up empty.
    const std::vector<Case> cases = {
        {"\\ \" /", R"("\\ \" /")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {" ~\x7f", R"(" ~\u007f")"},
        {"\u0080\u009f\u00a0\u00ac\u00ad\u00ae", "\"\\u0080\\u009f\u00a0\u00ac\\u00ad\u00ae\""},
        {"\u05ff\u0600\u0604\u0605", "\"\u05ff\\u0600\\u0604\u0605\""},
        {"\u070e\u070f\u0710", "\"\u070e\\u070f\u0710\""},
        {"\u17b3\u17b4\u17b5\u17b6", "\"\u17b3\\u17b4\\u17b5\u17b6\""},
        {"\u200b\u200c\u200f\u2010", "\"\u200b\\u200c\\u200f\u2010\""},
        {"\u2027\u2028\u202f\u2030", "\"\u2027\\u2028\\u202f\u2030\""},
        {"\u205f\u2060\u206f\u2070", "\"\u205f\\u2060\\u206f\u2070\""},
        {"\ufefe\ufeff\uff00", "\"\ufefe\\ufeff\uff00\""},
        {"\uffef\ufff0\uffff", "\"\uffef\\ufff0\\uffff\""},
        {"\U0001F600 \u00e9", "\"\U0001F600 \u00e9\""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, c.written) << "for " << c.written;
        // What is written reads back as the same text.
        const PropertyTree back = Tree("{\"k\":" + out + "}");
        EXPECT_EQ(back.FindProperty("k")->value, c.text) << "for " << c.written;
    }
}

TEST(ConfigPropertyTreeTest, RejectsTextsThatAreNotOneObject) {
    // The root must be an object, so a bare list or number fails, and the byte 0xff is not valid
    // UTF-8. The root counts as one level: MaxDepth lists inside it are one too many, while the
    // MaxDepth - 1 lists tried below reach the limit exactly.
    const std::vector<std::string> bad = {
        "",
        "{",
        "{\"a\":}",
        "[1,2]",
        "42",
        "{\"a\":1,}",
        "{// comment\n}",
        "{\"a\":\"\xff\"}",
        "{\"a\":1} trailing",
        std::string(PropertyTree::MaxDepth + 1, '[') + std::string(PropertyTree::MaxDepth + 1, ']'),
        "{\"a\":" + std::string(PropertyTree::MaxDepth, '[') +
            std::string(PropertyTree::MaxDepth, ']') + "}",
    };
    for (const std::string& text : bad)
        EXPECT_THROW(static_cast<void>(Tree(text)), JsonParseError) << text.substr(0, 40);
    const std::string deepest = "{\"a\":" + std::string(PropertyTree::MaxDepth - 1, '[') +
                                std::string(PropertyTree::MaxDepth - 1, ']') + "}";
    EXPECT_NO_THROW(static_cast<void>(Tree(deepest)));
}

TEST(ConfigPropertyTreeTest, ResolvesDirectKeysBeforePathsAndReportsAMissingFirstPart) {
    const PropertyTree tree = Tree(
        R"({"CrossPromo.Zelka":{"a":1},"servicesFacade":{"servicesConfig":{"x":1}},"a/b":{"c":2},)"
        R"("leaf":5,"list":[]})");
    std::vector<std::string> components;
    const PropertyTree* nested = tree.Resolve("servicesFacade/servicesConfig", &components);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->FindProperty("x")->value, "1");
    EXPECT_EQ(components, (std::vector<std::string>{"servicesFacade", "servicesConfig"}));
    EXPECT_NE(tree.Resolve("CrossPromo.Zelka"), nullptr);
    EXPECT_NE(tree.Resolve("a/b"), nullptr) << "a key holding a slash is found directly";

    struct Case {
        std::string path;
        bool unresolvedPart;
    };
    // The flag tells a broken path from a missing target. It is set when a part before the last is
    // no tree to step into, as with "missing" or "leaf", but not when the last part is absent or
    // names a container.
    for (const Case& c : std::vector<Case>{{"missing/servicesConfig", true},
                                           {"servicesFacade/missing", false},
                                           {"missing", false},
                                           {"leaf/x", true},
                                           {"list", false}}) {
        bool unresolved = false;
        EXPECT_EQ(tree.Resolve(c.path, nullptr, &unresolved), nullptr) << c.path;
        EXPECT_EQ(unresolved, c.unresolvedPart) << c.path;
    }
}

class ConfigPropertyTreeUpdateTest : public ConfigFixture {};

TEST_F(ConfigPropertyTreeUpdateTest, MergesSubTreesAndReplacesLeavesAndContainers) {
    PropertyTree tree =
        Tree(R"({"keep":1,"x":1,"obj":{"a":1,"b":{"c":1}},"gone":{"a":1},"list":[1,2],"leaf":1,)"
             R"("over":{"k":1},"arr2":[1]})");
    int rootChanged = 0;
    int objChanged = 0;
    tree.Changed.Add([&] { ++rootChanged; });
    // FindSubTree returns a pointer to const, but the tree itself is not const, so casting that
    // away to add a listener is allowed.
    const_cast<PropertyTree*>(tree.FindSubTree("obj"))->Changed.Add([&] { ++objChanged; });
    tree.Update(
        Tree(R"({"x":2,"new":"n","obj":{"b":{"d":2},"e":3},"gone":null,"list":[9],"leaf":{"z":1},)"
             R"("over":5,"arr2":"s"})"));
    // A key that changes kind also moves: "gone" and "arr2" join the end of the leaves, and "leaf"
    // goes behind the other child trees. "over" stays {"k":1}, because a non-null leaf may replace
    // a container but not a sub-tree.
    EXPECT_EQ(tree.ToJson(),
              R"({"keep":1,"x":2,"new":"n","gone":null,"arr2":"s",)"
              R"("obj":{"a":1,"e":3,"b":{"c":1,"d":2}},"list":[9],"over":{"k":1},"leaf":{"z":1}})");
    EXPECT_EQ(tree.FindProperty("x")->value, "2");
    EXPECT_EQ(tree.FindProperty("new")->value, "n");
    EXPECT_EQ(tree.FindSubTree("obj")->ToJson(), R"({"a":1,"e":3,"b":{"c":1,"d":2}})");
    EXPECT_TRUE(tree.FindProperty("gone")->IsNull()) << "null replaces a sub-tree";
    EXPECT_EQ(tree.FindTree("list")->ToJson(), "[9]") << "containers are replaced, not merged";
    EXPECT_EQ(tree.FindSubTree("leaf")->ToJson(), R"({"z":1})") << "a sub-tree replaces a leaf";
    EXPECT_EQ(tree.FindSubTree("over")->ToJson(), R"({"k":1})");
    EXPECT_EQ(tree.FindProperty("arr2")->value, "s") << "a leaf replaces a container";
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning,
                       "The change from PropertyTree to Property is not supported for values "
                       "other than 'null'!"));
    EXPECT_EQ(Count(engine::LogLevel::Warning, "The change from PropertyTree"), 1u);
    // One Update raises Changed once on a tree, however many of its keys it altered; obj counts
    // once though its nested b changed as well.
    EXPECT_EQ(rootChanged, 1);
    EXPECT_EQ(objChanged, 1);
}

TEST(ConfigPropertyTreeTest, ThreeWayMergeRestoresWhatThePatchTouches) {
    const PropertyTree base =
        Tree(R"({"x":0,"s":"a","obj":{"a":1,"b":2},"leafToTree":5,"list":[1],"absentParent":{}})");
    const PropertyTree patch =
        Tree(R"({"x":1,"y":2,"obj":{"a":9,"c":3},"newTree":{"q":1},"leafToTree":{"k":1},)"
             R"("list":[2],"s":null})");
    // The counter-patch has an entry for what the patch touches: the base value, or null where the
    // base has none. So x returns to 0, y, newTree and obj.c become null, and absentParent, which
    // the patch does not mention, is left out.
    const PropertyTree counter = PropertyTree::ThreeWayMerge(patch, base, base);
    EXPECT_EQ(counter.ToJson(),
              R"({"newTree":null,"leafToTree":5,"x":0,"y":null,"s":"a","obj":{"a":1,"c":null},)"
              R"("list":[1]})");

    // With a previous counter-patch first: its entries win over the live tree.
    const PropertyTree live = Tree(R"({"x":1,"obj":{"a":5},"p":{"q":1},"w":7})");
    const PropertyTree oldCounter = Tree(R"({"x":0,"obj":{"a":1},"p":null})");
    const PropertyTree next = Tree(R"({"x":3,"w":8,"obj":{"a":2,"b":2},"p":{"q":2}})");
    // x is 0 from the old counter-patch, not the live 1, while w is 7 because only the live tree
    // has it. The old null for p wins over the live sub-tree, and obj.b is in neither, so it
    // becomes null.
    EXPECT_EQ(PropertyTree::ThreeWayMerge(next, oldCounter, live).ToJson(),
              R"({"p":null,"x":0,"w":7,"obj":{"a":1,"b":null}})");
}

}  // namespace
}  // namespace tessary
