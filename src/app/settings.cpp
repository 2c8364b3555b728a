// Reading settings.json: every fault is reported, none stops the game.
#include "app/settings.h"

#include <filesystem>

#include <nlohmann/json.hpp>

namespace app {

platform::ads::Settings read_ad_settings(const platform::Assets& assets, std::ostream& report) {
    platform::ads::Settings s;
    const char* unconfigured = "; the advertising services stay unconfigured\n";
    auto text = assets.read_file(kSettingsFile);
    if (!text) {
        // Only a file that is there but cannot be read is a fault: a build may ship without one.
        std::error_code ec;
        auto st = std::filesystem::symlink_status(assets.root() / kSettingsFile, ec);
        if (!ec && std::filesystem::exists(st)) report << "geoquiz: cannot read " << kSettingsFile << unconfigured;
        return s;
    }
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        report << "geoquiz: " << kSettingsFile << " is not valid JSON (" << e.what() << ")" << unconfigured;
        return s;
    }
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

}  // namespace app
