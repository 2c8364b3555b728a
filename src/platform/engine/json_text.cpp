// The one JSON entry point for data files: every fault becomes a JsonTextError.
#include "platform/engine/json_text.h"

#include <string>

namespace platform {

namespace {

using json = nlohmann::json;

// The library's own tree builder with a limit on nesting. Its filter callback could hold the
// limit too, but that passes a copy of every key and value through a std::function.
class LimitedTreeBuilder {
public:
    LimitedTreeBuilder(json& result, int max_depth) : tree_(result, true), max_depth_(max_depth) {}

    bool null() { return tree_.null(); }
    bool boolean(bool v) { return tree_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return tree_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return tree_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& text) { return tree_.number_float(v, text); }
    bool string(json::string_t& v) { return tree_.string(v); }
    bool binary(json::binary_t& v) { return tree_.binary(v); }
    bool key(json::string_t& k) { return tree_.key(k); }
    bool start_object(std::size_t n) {
        enter();
        return tree_.start_object(n);
    }
    bool end_object() {
        --open_;
        return tree_.end_object();
    }
    bool start_array(std::size_t n) {
        enter();
        return tree_.start_array(n);
    }
    bool end_array() {
        --open_;
        return tree_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
        return tree_.parse_error(at, token, e);  // throws e
    }

private:
    // Values past the limit are not kept; the parse then ends with a clear error instead of
    // building a tree that recursive copies and loaders cannot walk.
    void enter() {
        if (open_ > max_depth_) throw JsonTextError("nesting is deeper than " + std::to_string(max_depth_) + " levels");
        ++open_;
    }

    nlohmann::detail::json_sax_dom_parser<json> tree_;
    int max_depth_;
    int open_ = 0;  // objects and arrays open around the next value
};

}  // namespace

nlohmann::json parse_json_document(std::string_view text, int max_depth) {
    try {
        json result;
        LimitedTreeBuilder builder(result, max_depth);
        json::sax_parse(text.begin(), text.end(), &builder);
        return result;
    } catch (const JsonTextError&) {
        throw;
    } catch (const nlohmann::json::exception& e) {
        throw JsonTextError(e.what());
    }
}

}  // namespace platform
