// The property-list reader: dictionaries become text values; anything else is refused with a
// status, never an exception.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sdk/PropertyList.h"

namespace {

using ravelin::ParsePropertyList;
using ravelin::PropertyListStatus;

// Feeds the reader one document per table row and compares the status, the values and whether an
// error text came back. Rows normally give only the root value, and this helper adds the XML
// declaration and the plist element around it. Rows that need a broken or foreign outer frame pass
// their text raw or cut the wrapped text short. One loop applies the same checks to accepted and
// refused documents alike.
std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
}

struct ParseCase {
    const char* name;
    std::string text;
    PropertyListStatus status;
    // Compared exactly, and empty in each refused row, so a reader that hands back the pairs it
    // read before the error fails.
    std::map<std::string, std::string> values;
};

TEST(PropertyListTest, ParsesDictionariesAndRefusesEverythingElse) {
    // Containers keep their key with empty text, and the inner key h must not surface in the outer
    // map. The truncated row keeps 60 characters: 38 of declaration, a line break and the 21 of
    // the plist start tag. That leaves an unclosed plist, which is Damaged, whereas a closed plist
    // without a value is NotADictionary.
    const ParseCase cases[] = {
        {"strings",
         Plist("<dict><key>appId</key><string>zoo</string><key>flag</key><string>TRUE</string>"
               "</dict>"),
         PropertyListStatus::Ok,
         {{"appId", "zoo"}, {"flag", "TRUE"}}},
        {"numbers and booleans as text",
         Plist("<dict><key>a</key><integer>-3</integer><key>b</key><real>2.5</real>"
               "<key>c</key><true/><key>d</key><false/></dict>"),
         PropertyListStatus::Ok,
         {{"a", "-3"}, {"b", "2.5"}, {"c", "true"}, {"d", "false"}}},
        {"empty string and containers",
         Plist("<dict><key>e</key><string/><key>f</key><array><string>x</string></array>"
               "<key>g</key><dict><key>h</key><string>i</string></dict></dict>"),
         PropertyListStatus::Ok,
         {{"e", ""}, {"f", ""}, {"g", ""}}},
        {"later duplicate wins",
         Plist("<dict><key>k</key><string>1</string><key>k</key><string>2</string></dict>"),
         PropertyListStatus::Ok,
         {{"k", "2"}}},
        {"empty dictionary", Plist("<dict/>"), PropertyListStatus::Ok, {}},
        {"array root",
         Plist("<array><string>x</string></array>"),
         PropertyListStatus::NotADictionary,
         {}},
        {"string root", Plist("<string>x</string>"), PropertyListStatus::NotADictionary, {}},
        {"no root value", Plist(""), PropertyListStatus::NotADictionary, {}},
        {"empty text", "", PropertyListStatus::Damaged, {}},
        {"truncated",
         Plist("<dict><key>a</key><string>b</string>").substr(0, 60),
         PropertyListStatus::Damaged,
         {}},
        {"not a plist", "<html><dict/></html>", PropertyListStatus::Damaged, {}},
        {"key without value", Plist("<dict><key>a</key></dict>"), PropertyListStatus::Damaged, {}},
        {"two keys in a row",
         Plist("<dict><key>a</key><key>b</key><string>c</string></dict>"),
         PropertyListStatus::Damaged,
         {}},
        {"value without key",
         Plist("<dict><string>c</string></dict>"),
         PropertyListStatus::Damaged,
         {}},
        {"unknown element",
         Plist("<dict><key>a</key><blob>c</blob></dict>"),
         PropertyListStatus::Damaged,
         {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ravelin::PropertyListResult result = ParsePropertyList(c.text);
        EXPECT_EQ(result.status, c.status);
        // Rebuilt as the map type the rows use, so the comparison does not depend on the order in
        // which the reader returns its pairs.
        const std::map<std::string, std::string> values(result.values.begin(), result.values.end());
        EXPECT_EQ(values, c.values);
        // Checks both directions: success carries no error text, and a refusal must explain
        // itself.
        EXPECT_EQ(result.error.empty(), c.status == PropertyListStatus::Ok) << result.error;
    }
}

}  // namespace
