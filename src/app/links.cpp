// Reading the web addresses from the settings file.
#include "app/links.h"

#include <iostream>

#include "platform/json_text.h"

namespace app {

// Reads the "links" object of settings.json into a WebLinks, checking each address on its own. A
// missing or unparsable file or a missing object gives empty links, and one bad address leaves the
// others usable.
platform::WebLinks read_web_links(const platform::Assets& assets) {
    platform::WebLinks links;
    auto text = assets.read_file("settings.json");
    if (!text) return links;
    nlohmann::json doc;
    try {
        doc = platform::parse_json_document(*text);
    } catch (const platform::JsonTextError& e) {
        return links;  // the advertising settings reader reports the broken file
    }
    if (!doc.is_object() || !doc.contains("links") || !doc["links"].is_object()) {
        std::cerr << "geoquiz: settings.json has no \"links\" object; links open nothing\n";
        return links;
    }
    const auto& l = doc["links"];
    auto address = [&](const char* key) {
        // The order of the tests matters: l is const, so indexing an absent key is undefined in
        // nlohmann::json, and get<std::string>() throws on a number.
        if (l.contains(key) && l[key].is_string() && platform::is_web_address(l[key].get<std::string>())) return l[key].get<std::string>();
        std::cerr << "geoquiz: settings.json: links." << key << " is not a web address\n";
        return std::string();
    };
    links.siblingStore = address("siblingStore");
    links.rateStore = address("rateStore");
    links.privacyPolicy = address("privacyPolicy");
    return links;
}

}  // namespace app
