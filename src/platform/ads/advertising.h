// The two advertising services as the game calls them. The desktop build and tests plug in
// their own implementations; the null ones never have an advert ready.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/signal.h"

namespace platform::ads {

struct Settings {
    std::string rewardedVideoUnitId;
    std::string interstitialUnitId;
    std::string bannerUnitId;
    std::string secondaryGameId;
};

// The primary service's single rewarded-video object and its seven events. Subscribers keep
// the connections `connect` returns; a service fires the events on the main thread.
class RewardedVideo {
public:
    struct Events {
        Signal<> loaded, opening, started, closed, leaving_application;
        Signal<const std::string&> failed_to_load;         // the message
        Signal<const std::string&, double> rewarded;       // type and amount
    };
    virtual ~RewardedVideo() = default;
    virtual void load(const std::string& unit_id) = 0;
    virtual bool is_loaded() const = 0;
    virtual void show() = 0;
    Events events;
};

class Interstitial {
public:
    // A real unit reports the outcome of each load; the game retries failed loads itself.
    struct Events {
        Signal<> loaded;
        Signal<const std::string&> failed_to_load;  // the message
    };
    virtual ~Interstitial() = default;
    virtual void load() = 0;
    virtual bool is_loaded() const = 0;
    virtual void show() = 0;
    Events events;
};

class PrimaryService {
public:
    virtual ~PrimaryService() = default;
    virtual RewardedVideo& rewarded_video() = 0;
    virtual std::unique_ptr<Interstitial> create_interstitial(const std::string& unit_id) = 0;
};

enum class ShowResult { Finished, Skipped, Failed };

class SecondaryListener {
public:
    virtual ~SecondaryListener() = default;
    virtual void OnReady(const std::string& placement) = 0;
    virtual void OnError(const std::string& message) = 0;
    virtual void OnStart(const std::string& placement) = 0;
    virtual void OnFinish(const std::string& placement, ShowResult result) = 0;
};

class SecondaryService {
public:
    virtual ~SecondaryService() = default;
    // The one listener; a later one replaces it. It hears nothing once the connection is gone.
    [[nodiscard]] Connection listen(SecondaryListener& listener) {
        *listener_ = &listener;
        std::weak_ptr<SecondaryListener*> cell = listener_;
        return Connection([cell, who = &listener] {
            if (auto c = cell.lock(); c && *c == who) *c = nullptr;
        });
    }
    SecondaryListener* listener() const { return *listener_; }
    virtual void initialize(const std::string& game_id, bool test_mode) = 0;
    virtual bool is_ready(const std::string& placement) const = 0;
    virtual void show(const std::string& placement) = 0;

private:
    std::shared_ptr<SecondaryListener*> listener_ = std::make_shared<SecondaryListener*>(nullptr);
};

// Services with no adverts at all: nothing loads, nothing shows.
class NullRewardedVideo final : public RewardedVideo {
public:
    void load(const std::string&) override {}
    bool is_loaded() const override { return false; }
    void show() override {}
};
class NullInterstitial final : public Interstitial {
public:
    void load() override {}
    bool is_loaded() const override { return false; }
    void show() override {}
};
class NullPrimaryService final : public PrimaryService {
public:
    RewardedVideo& rewarded_video() override { return video_; }
    std::unique_ptr<Interstitial> create_interstitial(const std::string&) override { return std::make_unique<NullInterstitial>(); }

private:
    NullRewardedVideo video_;
};
class NullSecondaryService final : public SecondaryService {
public:
    void initialize(const std::string&, bool) override {}
    bool is_ready(const std::string&) const override { return false; }
    void show(const std::string&) override {}
};

// What the game is handed: both services and their settings.
struct Advertising {
    PrimaryService& primary;
    SecondaryService& secondary;
    Settings settings;
};

}  // namespace platform::ads
