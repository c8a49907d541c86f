/*
 * Flattens the top dictionary of an XML property list into a map of texts. pugixml parses the
 * text, the root is checked, and then the dictionary's children are walked as alternating keys and
 * values. An error at any step returns a fresh result from Failure, so entries read before it are
 * not handed out.
 */
#include "sdk/PropertyList.h"

#include <pugixml.hpp>

namespace ravelin {

namespace {

bool IsValueElement(std::string_view name) {
    return name == "string" || name == "integer" || name == "real" || name == "date" ||
           name == "data" || name == "true" || name == "false" || name == "array" || name == "dict";
}

// Booleans carry their value in the element name. Nested arrays and dictionaries become an empty
// text: their key stays, their contents are dropped.
std::string TextForm(const pugi::xml_node& value) {
    const std::string_view name = value.name();
    if (name == "true") return "true";
    if (name == "false") return "false";
    if (name == "array" || name == "dict") return {};
    return value.child_value();
}

PropertyListResult Failure(PropertyListStatus status, std::string error) {
    PropertyListResult result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

}  // namespace

PropertyListResult ParsePropertyList(std::string_view text) {
    pugi::xml_document document;
    // The length is passed, so the text needs no terminating zero, and UTF-8 is fixed rather than
    // detected.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        return Failure(
            PropertyListStatus::Damaged,
            std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
    const pugi::xml_node plist = document.document_element();
    if (std::string_view(plist.name()) != "plist")
        return Failure(PropertyListStatus::Damaged, "the root element is not <plist>");
    // Takes the first element, passing over other nodes such as stray text.
    const pugi::xml_node root = plist.find_child(
        [](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    if (!root) return Failure(PropertyListStatus::NotADictionary, "the property list is empty");
    if (std::string_view(root.name()) != "dict")
        return Failure(PropertyListStatus::NotADictionary,
                       std::string("the root value is <") + root.name() + ">");

    PropertyListResult result;
    std::string pendingKey;
    // Kept apart from pendingKey because an empty key is accepted, so an empty text cannot mean
    // "no key yet".
    bool haveKey = false;
    // <key>A</key><true/> sets haveKey, then stores A = "true" and clears it. Two keys in a row,
    // or a value without a key, make the list Damaged.
    for (const pugi::xml_node& node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string_view name = node.name();
        if (name == "key") {
            if (haveKey)
                return Failure(PropertyListStatus::Damaged,
                               "key \"" + pendingKey + "\" has no value");
            pendingKey = node.child_value();
            haveKey = true;
        } else if (IsValueElement(name)) {
            if (!haveKey)
                return Failure(PropertyListStatus::Damaged,
                               std::string("a <") + node.name() + "> value has no key");
            // When a key occurs twice, the later value wins.
            result.values.insert_or_assign(pendingKey, TextForm(node));
            haveKey = false;
        } else {
            return Failure(PropertyListStatus::Damaged,
                           std::string("unknown element <") + node.name() + ">");
        }
    }
    // Catches a last key with nothing after it, which the loop cannot notice.
    if (haveKey)
        return Failure(PropertyListStatus::Damaged, "key \"" + pendingKey + "\" has no value");
    result.status = PropertyListStatus::Ok;
    return result;
}

}  // namespace ravelin
