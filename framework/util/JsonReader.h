#pragma once
// Reads one JSON document into a nlohmann document type, never throwing: a syntax error, a
// number too large for a double, or nesting deeper than JsonMaxDepth gives the problem and the
// path of the value where reading stopped ("records[3].worldSettings.HeightAboveGround").
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/util/JsonLimits.h"

namespace tessary {

template <class Json>
struct JsonRead {
    std::optional<Json> document;  // set when the text was read
    std::string error;             // the problem, without the library's prefix
    std::string path;              // where reading stopped; empty at the top level
    [[nodiscard]] bool Ok() const noexcept { return document.has_value(); }
    // "[<path>: ]does not parse as JSON: <error>".
    [[nodiscard]] std::string Problem() const {
        return (path.empty() ? std::string() : path + ": ") + "does not parse as JSON: " + error;
    }
};

namespace detail {

// Builds the document from parser events, counting depth and keeping the path to the value
// being read.
template <class Json>
class CappedJsonBuilder {
  public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    bool null() { return Put(Json(nullptr)); }
    bool boolean(bool value) { return Put(Json(value)); }
    bool number_integer(number_integer_t value) { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return Put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return Put(Json(value)); }
    bool string(string_t& value) { return Put(Json(std::move(value))); }
    bool binary(binary_t&) { return false; }
    bool key(string_t& value) {
        frames_.back().key = std::move(value);
        return true;
    }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        // "[json.exception.parse_error.101] parse error at ...": the library's tag says nothing
        if (error_.rfind("[json.exception", 0) == 0)
            if (auto close = error_.find("] "); close != std::string::npos)
                error_.erase(0, close + 2);
        return false;
    }

    [[nodiscard]] Json TakeRoot() { return std::move(root_); }
    [[nodiscard]] const std::string& Error() const noexcept { return error_; }
    [[nodiscard]] std::string Path() const {
        std::string path;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            if (f.container->is_array()) {
                // Below the top frame the element being read is already in its parent.
                const std::size_t size = f.container->size();
                const bool top = i + 1 == frames_.size();
                path += "[" + std::to_string(top || size == 0 ? size : size - 1) + "]";
            } else if (!f.key.empty()) {
                if (!path.empty()) path += ".";
                path += f.key;
            }
        }
        return path;
    }

  private:
    struct Frame {
        Json* container;
        std::string key;  // of the member being read, in an object
    };

    Json* Put(Json value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& top = frames_.back();
        if (top.container->is_array()) {
            top.container->push_back(std::move(value));
            return &top.container->back();
        }
        Json& slot = (*top.container)[top.key];
        slot = std::move(value);
        return &slot;
    }
    bool Open(Json container) {
        if (static_cast<int>(frames_.size()) >= JsonMaxDepth) {
            error_ = "nested deeper than " + std::to_string(JsonMaxDepth) + " levels";
            return false;
        }
        // A child is filled while it is on top, so its parent never grows meanwhile and the
        // pointer stays valid.
        frames_.push_back(Frame{Put(std::move(container)), {}});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Frame> frames_;
    std::string error_;
};

}  // namespace detail

// The nesting depth of `document` (0 for a scalar, 1 for a flat object or array), measured
// without recursion, so that even a document built in code too deep to write can be measured.
template <class Json>
[[nodiscard]] int JsonDepth(const Json& document) {
    int deepest = 0;
    std::vector<std::pair<const Json*, int>> pending{{&document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// Reads `text` as one JSON document of type Json (nlohmann::json or nlohmann::ordered_json).
template <class Json>
[[nodiscard]] JsonRead<Json> ReadJson(std::string_view text) {
    JsonRead<Json> result;
    detail::CappedJsonBuilder<Json> builder;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                    nlohmann::json::input_format_t::json, true, false);
    if (ok) {
        result.document = builder.TakeRoot();
    } else {
        result.error = builder.Error().empty() ? std::string("invalid JSON") : builder.Error();
        result.path = builder.Path();
    }
    return result;
}

}  // namespace tessary
