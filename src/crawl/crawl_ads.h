// Advertising services the crawler drives: units load after a few frames or fail (always when
// offline), and a shown advert covers the game until the crawler finishes it, one of the ways a
// real one ends.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/advertising.h"

namespace crawl {

// Shared by both services: what is pending, what is showing, and the crawler's dice.
struct AdWorld {
    std::function<bool()> online;
    std::function<int(int)> roll;  // 0 .. n-1
    struct Pending {
        int frames;
        std::function<void(bool)> done;  // loaded or failed
    };
    std::vector<Pending> pending;
    // The advert on the screen; finished with one of the ways below.
    std::function<void(int way)> showing;
    static constexpr int kWays = 4;

    void request(std::function<void(bool)> done) { pending.push_back({1 + roll(90), std::move(done)}); }
    // Steps the pending loads by one frame; each completes once, loaded with a fair chance online.
    void tick() {
        std::vector<std::function<void(bool)>> due;
        for (auto it = pending.begin(); it != pending.end();)
            if (--it->frames <= 0) due.push_back(std::move(it->done)), it = pending.erase(it);
            else ++it;
        for (auto& d : due) d(online() && roll(4) != 0);
    }
};

class CrawlVideo final : public platform::ads::RewardedVideo {
public:
    explicit CrawlVideo(AdWorld& w) : w_(w) {}
    void load(const std::string&) override {
        w_.request([this](bool ok) {
            loaded_ = ok;
            if (ok) events.loaded.emit();
            else events.failed_to_load.emit("no fill");
        });
    }
    bool is_loaded() const override { return loaded_; }
    void show() override {
        if (!loaded_ || w_.showing) return;
        loaded_ = false;
        events.opening.emit();
        events.started.emit();
        w_.showing = [this](int way) {
            // Watched to the end; closed early; left for the advertiser's page; or reward then leave.
            if (way == 0 || way == 3) events.rewarded.emit("coins", 1);
            if (way >= 2) events.leaving_application.emit();
            events.closed.emit();
        };
    }

private:
    AdWorld& w_;
    bool loaded_ = false;
};

class CrawlInterstitial final : public platform::ads::Interstitial {
public:
    explicit CrawlInterstitial(AdWorld& w) : w_(w), alive_(std::make_shared<bool>(true)) {}
    ~CrawlInterstitial() override { *alive_ = false; }
    void load() override {
        w_.request([this, alive = alive_](bool ok) {
            if (!*alive) return;
            loaded_ = ok;
            if (ok) events.loaded.emit();
            else events.failed_to_load.emit("no fill");
        });
    }
    bool is_loaded() const override { return loaded_; }
    void show() override {
        if (!loaded_ || w_.showing) return;
        loaded_ = false;
        w_.showing = [](int) {};  // an interstitial only closes
    }

private:
    AdWorld& w_;
    bool loaded_ = false;
    std::shared_ptr<bool> alive_;
};

class CrawlPrimary final : public platform::ads::PrimaryService {
public:
    explicit CrawlPrimary(AdWorld& w) : w_(w), video_(w) {}
    platform::ads::RewardedVideo& rewarded_video() override { return video_; }
    std::unique_ptr<platform::ads::Interstitial> create_interstitial(const std::string&) override {
        return std::make_unique<CrawlInterstitial>(w_);
    }

private:
    AdWorld& w_;
    CrawlVideo video_;
};

class CrawlSecondary final : public platform::ads::SecondaryService {
public:
    explicit CrawlSecondary(AdWorld& w) : w_(w) {}
    void initialize(const std::string&, bool) override {
        for (const char* p : {"rewardedVideo", "video", "display"}) refill(p);
    }
    bool is_ready(const std::string& placement) const override {
        auto it = ready_.find(placement);
        return it != ready_.end() && it->second;
    }
    void show(const std::string& placement) override {
        if (!is_ready(placement) || w_.showing) return;
        ready_[placement] = false;
        if (auto* l = listener()) l->OnStart(placement);
        w_.showing = [this, placement](int way) {
            using R = platform::ads::ShowResult;
            if (auto* l = listener()) l->OnFinish(placement, way == 0 ? R::Finished : way == 1 ? R::Skipped : R::Failed);
            refill(placement);
        };
    }

private:
    void refill(const std::string& placement) {
        w_.request([this, placement](bool ok) {
            if (!ok) {
                if (auto* l = listener()) l->OnError("no fill");
                refill(placement);  // the service keeps trying by itself
                return;
            }
            ready_[placement] = true;
            if (auto* l = listener()) l->OnReady(placement);
        });
    }

    AdWorld& w_;
    std::map<std::string, bool> ready_;
};

}  // namespace crawl
