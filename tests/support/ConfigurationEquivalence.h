#pragma once
// Compares two configuration trees as JSON documents: object entries by key in any order (the
// order a patch leaves them in is not part of the content), container elements in order, leaves
// by text and type. Shared by the configuration tests and the patch fuzzer.
#include <optional>
#include <string>
#include <vector>

#include "framework/config/PropertyTree.h"

namespace testing_support {

// The path of the first difference ("" for the roots), or nothing when the trees agree.
inline std::optional<std::string> FirstDifference(const tessary::PropertyTree& a,
                                                  const tessary::PropertyTree& b,
                                                  const std::string& path = {}) {
    using tessary::Property;
    using tessary::PropertyTree;
    if (a.GetKind() != b.GetKind()) return path + " (object or container)";
    if (a.IsArray()) {
        if (a.ElementCount() != b.ElementCount()) return path + " (element count)";
        std::vector<const Property*> leavesA, leavesB;
        std::vector<const PropertyTree*> treesA, treesB;
        a.ForEachElement([&](const Property* p, const PropertyTree* t) {
            leavesA.push_back(p);
            treesA.push_back(t);
        });
        b.ForEachElement([&](const Property* p, const PropertyTree* t) {
            leavesB.push_back(p);
            treesB.push_back(t);
        });
        for (std::size_t i = 0; i < leavesA.size(); ++i) {
            const std::string at = path + "[" + std::to_string(i) + "]";
            if ((treesA[i] == nullptr) != (treesB[i] == nullptr)) return at;
            if (treesA[i] != nullptr) {
                if (auto difference = FirstDifference(*treesA[i], *treesB[i], at))
                    return difference;
            } else if (leavesA[i]->value != leavesB[i]->value ||
                       leavesA[i]->type != leavesB[i]->type) {
                return at;
            }
        }
        return std::nullopt;
    }
    if (a.Properties().size() != b.Properties().size() || a.Trees().size() != b.Trees().size())
        return path + " (entry count)";
    for (const Property& p : a.Properties()) {
        const Property* other = b.FindProperty(p.key);
        if (other == nullptr || other->value != p.value || other->type != p.type)
            return path + "/" + p.key;
    }
    for (const PropertyTree::Ptr& tree : a.Trees()) {
        const PropertyTree* other = b.FindTree(tree->Key());
        if (other == nullptr) return path + "/" + tree->Key();
        if (auto difference = FirstDifference(*tree, *other, path + "/" + tree->Key()))
            return difference;
    }
    return std::nullopt;
}

}  // namespace testing_support
