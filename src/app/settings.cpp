// Reading settings.json: every fault is reported, none stops the game.
#include "app/settings.h"

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/json_text.h"

namespace app {

namespace {

// The settings document, or nothing with `fault` saying why (empty when the file is simply not
// there: a build may ship without one).
std::optional<nlohmann::json> settings_document(const platform::Assets& assets, std::string& fault) {
    auto text = assets.read_file(kSettingsFile);
    if (!text) {
        // Only a file that is there but cannot be read is a fault.
        std::error_code ec;
        auto st = std::filesystem::symlink_status(assets.root() / kSettingsFile, ec);
        if (!ec && std::filesystem::exists(st)) fault = std::string("cannot read ") + kSettingsFile;
        return std::nullopt;
    }
    try {
        return platform::parse_json_document(*text);
    } catch (const platform::JsonTextError& e) {
        fault = std::string(kSettingsFile) + " is not valid JSON (" + e.what() + ")";
        return std::nullopt;
    }
}

}  // namespace

platform::ads::Settings read_ad_settings(const platform::Assets& assets, std::ostream& report) {
    platform::ads::Settings s;
    const char* unconfigured = "; the advertising services stay unconfigured\n";
    std::string fault;
    auto parsed = settings_document(assets, fault);
    if (!parsed) {
        if (!fault.empty()) report << "geoquiz: " << fault << unconfigured;
        return s;
    }
    const nlohmann::json& doc = *parsed;
    auto ads = doc.is_object() ? doc.find("advertising") : doc.end();
    if (!doc.is_object() || ads == doc.end() || !ads->is_object()) {
        report << "geoquiz: " << kSettingsFile << " has no \"advertising\" object" << unconfigured;
        return s;
    }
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

platform::WebLinks read_web_links(const platform::Assets& assets, std::ostream& report) {
    platform::WebLinks links;
    std::string fault;
    auto doc = settings_document(assets, fault);
    if (!doc) return links;  // the advertising settings reader reports a broken file
    auto l = doc->is_object() ? doc->find("links") : doc->end();
    if (!doc->is_object() || l == doc->end() || !l->is_object()) {
        report << "geoquiz: " << kSettingsFile << " has no \"links\" object; links open nothing\n";
        return links;
    }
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
