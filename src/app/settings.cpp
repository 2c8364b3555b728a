// Reading settings.json: every fault is reported, none stops the game.
#include "app/settings.h"

#include <filesystem>
#include <string>

#include "platform/engine/json_text.h"

namespace app {

// Loads the settings file as JSON and picks the advertising ids and web links out of it, leaving a
// text empty wherever the data falls short. read_settings_file stores a document or a fault, or
// neither when the file is absent, and prints nothing itself; the readers take that result and
// write their complaints to report. One loaded SettingsFile can serve both kinds of reader, which
// saves a second read.
SettingsFile read_settings_file(const platform::Assets& assets) {
    SettingsFile file;
    auto text = assets.read_file(kSettingsFile);
    if (!text) {
        // Only a file that is there but cannot be read is a fault: a build may ship without one.
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is missing still counts as
        // a file that is there and becomes a fault.
        auto st = std::filesystem::symlink_status(assets.root() / kSettingsFile, ec);
        if (!ec && std::filesystem::exists(st)) file.fault = std::string("cannot read ") + kSettingsFile;
        return file;
    }
    try {
        file.document = platform::parse_json_document(*text);
    } catch (const platform::JsonTextError& e) {
        file.fault = std::string(kSettingsFile) + " is not valid JSON (" + e.what() + ")";
    }
    return file;
}

// A load fault is printed here; an absent file has none, so it gives empty ids without a word.
platform::ads::Settings read_ad_settings(const SettingsFile& file, std::ostream& report) {
    platform::ads::Settings s;
    const char* unconfigured = "; the advertising services stay unconfigured\n";
    if (!file.document) {
        if (!file.fault.empty()) report << "geoquiz: " << file.fault << unconfigured;
        return s;
    }
    const nlohmann::json& doc = *file.document;
    auto ads = doc.is_object() ? doc.find("advertising") : doc.end();
    if (!doc.is_object() || ads == doc.end() || !ads->is_object()) {
        report << "geoquiz: " << kSettingsFile << " has no \"advertising\" object" << unconfigured;
        return s;
    }
    // A missing key gives an empty text silently; a value of another type, such as the number 12,
    // is reported first.
    auto text_of = [&](const char* key) {
        auto v = ads->find(key);
        if (v == ads->end()) return std::string();
        if (!v->is_string()) {
            report << "geoquiz: " << kSettingsFile << ": advertising." << key << " is not text; it is left empty\n";
            return std::string();
        }
        return v->get<std::string>();
    };
    s.rewardedVideoUnitId = text_of("rewardedVideoUnitId");
    s.interstitialUnitId = text_of("interstitialUnitId");
    s.bannerUnitId = text_of("bannerUnitId");
    s.secondaryGameId = text_of("secondaryGameId");
    return s;
}

platform::ads::Settings read_ad_settings(const platform::Assets& assets, std::ostream& report) {
    return read_ad_settings(read_settings_file(assets), report);
}

platform::WebLinks read_web_links(const SettingsFile& file, std::ostream& report) {
    platform::WebLinks links;
    const auto& doc = file.document;
    if (!doc) return links;  // the advertising settings reader reports a broken file
    auto l = doc->is_object() ? doc->find("links") : doc->end();
    if (!doc->is_object() || l == doc->end() || !l->is_object()) {
        report << "geoquiz: " << kSettingsFile << " has no \"links\" object; links open nothing\n";
        return links;
    }
    // Stricter than the advertising ids: an absent key is reported just like a wrong type or a
    // text that is_web_address refuses, and each of them gives an empty link.
    auto address = [&](const char* key) {
        auto v = l->find(key);
        if (v != l->end() && v->is_string() && platform::is_web_address(v->get<std::string>())) return v->get<std::string>();
        report << "geoquiz: " << kSettingsFile << ": links." << key << " is not a web address\n";
        return std::string();
    };
    links.siblingStore = address("siblingStore");
    links.rateStore = address("rateStore");
    links.privacyPolicy = address("privacyPolicy");
    return links;
}

}  // namespace app
