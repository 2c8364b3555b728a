// Advertising services a test drives by hand: it decides what is loaded and ready, sees every
// request and show, and fires the services' events itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/advertising.h"

namespace testing_ads {

struct Log {
    std::map<std::string, int> loads;  // by unit: "rewarded" or the interstitial's unit id
    std::vector<std::string> shown;    // "primary:rewarded", "primary:<unit>", "secondary:<placement>"
};

class Video final : public platform::ads::RewardedVideo {
public:
    explicit Video(Log& log) : log_(log) {}
    void load(const std::string&) override { ++log_.loads["rewarded"]; }
    bool is_loaded() const override { return loaded; }
    void show() override {
        log_.shown.push_back("primary:rewarded");
        loaded = false;
    }
    bool loaded = false;

private:
    Log& log_;
};

class Unit final : public platform::ads::Interstitial {
public:
    Unit(Log& log, std::string id, bool loaded) : loaded(loaded), id_(std::move(id)), log_(log) {}
    void load() override { ++log_.loads[id_]; }
    bool is_loaded() const override { return loaded; }
    void show() override { log_.shown.push_back("primary:" + id_); }
    bool loaded;

private:
    std::string id_;
    Log& log_;
};

class Primary final : public platform::ads::PrimaryService {
public:
    explicit Primary(Log& log) : log_(log), video(log) {}
    platform::ads::RewardedVideo& rewarded_video() override { return video; }
    std::unique_ptr<platform::ads::Interstitial> create_interstitial(const std::string& unit_id) override {
        auto u = std::make_unique<Unit>(log_, unit_id, fill[unit_id]);
        latest[unit_id] = u.get();
        return u;
    }
    Log& log_;
    Video video;
    std::map<std::string, bool> fill;      // whether a new unit of that id is loaded at once
    std::map<std::string, Unit*> latest;   // the unit the game holds now, by id
};

class Secondary final : public platform::ads::SecondaryService {
public:
    explicit Secondary(Log& log) : log_(log) {}
    void initialize(const std::string& id, bool) override { game_id = id; }
    bool is_ready(const std::string& placement) const override {
        auto it = ready.find(placement);
        return it != ready.end() && it->second;
    }
    void show(const std::string& placement) override { log_.shown.push_back("secondary:" + placement); }
    void finish(const std::string& placement, platform::ads::ShowResult r) {
        if (auto* l = listener()) l->OnFinish(placement, r);
    }
    Log& log_;
    std::string game_id;
    std::map<std::string, bool> ready;
};

}  // namespace testing_ads
