// Reading the simulated services' settings and handing the services to a game.
#include "app/sim_ads_settings.h"

#include "platform/engine/json_text.h"

namespace app {

namespace {
// Turns the "simulatedAds" object of settings.json into SimSettings and fits the resulting
// services into a game's configuration. Both readers, one from text and one from a parsed
// document, end in the same function, which starts from the defaults and overwrites only the
// values that pass their checks. Problems are gathered as text without stopping the reading, so
// one bad value costs only itself.
constexpr double kLongest = 3600;  // no simulated wait is longer than an hour

platform::ads::SimSettings sim_ads_settings_of(const nlohmann::json& doc, std::vector<std::string>& problems) {
    platform::ads::SimSettings s;
    if (!doc.is_object() || !doc.contains("simulatedAds")) return s;  // all defaults
    const nlohmann::json& sim = doc.at("simulatedAds");
    if (!sim.is_object()) {
        problems.push_back("simulatedAds is not an object");
        return s;
    }
    // Overwrites v only when the key holds a number within both limits, so v otherwise keeps its
    // default: 0 and 3600 are taken, -1 and the string "2" are reported.
    auto seconds = [&](const char* key, double& v) {
        if (!sim.contains(key)) return;
        const auto& n = sim.at(key);
        if (n.is_number() && n.get<double>() >= 0 && n.get<double>() <= kLongest) v = n.get<double>();
        else problems.push_back(std::string("simulatedAds.") + key + " is not a number of seconds from 0 to 3600");
    };
    for (auto& [key, value] : sim.items()) {
        // These keys are passed over because the calls after the loop read the timings; a new
        // timing needs its name here too, or it would be reported as not a setting.
        if (key == "comment" || key == "loadSeconds" || key == "advertSeconds" || key == "secondaryRetrySeconds") continue;
        if (key != "fill") {
            problems.push_back("simulatedAds." + key + " is not a setting");
            continue;
        }
        if (!value.is_object()) {
            problems.push_back("simulatedAds.fill is not an object");
            continue;
        }
        for (auto& [service, units] : value.items()) {
            if ((service != "primary" && service != "secondary") || !units.is_object()) {
                problems.push_back("simulatedAds.fill." + service + " is not a service's units (primary or secondary)");
                continue;
            }
            for (auto& [unit, on] : units.items()) {
                // The map key joins service and unit: {"primary": {"a": false}} stores false under
                // "primary:a", so the same unit name can differ between the two services.
                if (on.is_boolean()) s.fill[service + ":" + unit] = on.get<bool>();
                else problems.push_back("simulatedAds.fill." + service + "." + unit + " is not true or false");
            }
        }
    }
    seconds("loadSeconds", s.load_seconds);
    seconds("advertSeconds", s.advert_seconds);
    seconds("secondaryRetrySeconds", s.secondary_retry_seconds);
    return s;
}

}  // namespace

platform::ads::SimSettings parse_sim_ads_settings(const std::string& settings_text, std::vector<std::string>& problems) {
    nlohmann::json doc;
    try {
        doc = platform::parse_json_document(settings_text);
    } catch (const platform::JsonTextError&) {
        return {};
    }
    return sim_ads_settings_of(doc, problems);
}

platform::ads::SimSettings read_sim_ads_settings(const SettingsFile& file, std::ostream& report) {
    if (!file.document) return {};
    std::vector<std::string> problems;
    platform::ads::SimSettings s = sim_ads_settings_of(*file.document, problems);
    for (auto& p : problems) report << "geoquiz: " << kSettingsFile << ": " << p << "; the simulated adverts use the default\n";
    return s;
}

// The ad settings are read when the simulation is created. The pointer moves into the config last
// because both services are made through it; moved earlier, it would be empty.
void use_simulated_ads(GameConfig& config, platform::ads::SimSettings settings) {
    auto sim = platform::ads::SimAds::create(std::move(settings), config.ad_settings);
    config.primary_ads = sim->make_primary();
    config.secondary_ads = sim->make_secondary();
    config.simulated_ads = std::move(sim);
}

}  // namespace app
