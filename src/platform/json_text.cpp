// The one JSON entry point for data files: every fault becomes a JsonTextError.
#include "platform/json_text.h"

#include <string>

namespace platform {

nlohmann::json parse_json_document(std::string_view text, int max_depth) {
    // Values past the limit are not kept; the parse then ends with a clear error instead of
    // building a tree that recursive copies and loaders cannot walk.
    auto limit = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (depth > max_depth && (event == nlohmann::json::parse_event_t::object_start ||
                                  event == nlohmann::json::parse_event_t::array_start)) {
            throw JsonTextError("nesting is deeper than " + std::to_string(max_depth) + " levels");
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), limit);
    } catch (const JsonTextError&) {
        throw;
    } catch (const nlohmann::json::exception& e) {
        throw JsonTextError(e.what());
    }
}

}  // namespace platform
