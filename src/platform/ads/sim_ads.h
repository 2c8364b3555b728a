// The simulated advertising services of the desktop game, the crawler and the tests: loads take
// time and fail offline or without fill, and a shown advert covers the scene with a countdown and a
// close control. Policies decide what fixed settings cannot: a random load time, fill or ending.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ads/advertising.h"

namespace platform {
class Engine;
class SceneObject;
}  // namespace platform

namespace platform::ads {

enum class Service { Primary, Secondary };

// How an advert on screen ends. Closed: left before its end (primary: closed without the rewarded
// event; secondary: Skipped). Failed: the network broke off (primary: closed; secondary: Failed).
enum class Finish { Earned, Closed, Failed };

// An advert that ends without the player: `after_seconds` on screen, then `how`. A visit taps the
// advertiser's link first (only the rewarded video has one).
struct Ending {
    double after_seconds = 0;
    Finish how = Finish::Earned;
    bool visits = false;
};

// What the simulator asks as it goes, by unit ("primary:rewarded", "primary:banner",
// "secondary:video", ...). One left empty follows the fixed settings below: every load takes
// `load_seconds`, every unit with fill on fills, and an advert stays until the player closes it
// (its close control or the back key) or a script ends it.
struct Policy {
    std::function<double(const std::string& unit)> load_seconds;  // from a request to its answer
    std::function<bool(const std::string& unit)> fills;           // asked of an online answer, fill on
    std::function<std::optional<Ending>(const std::string& advert)> ending;  // asked as it comes on screen
};

// The one configuration of the simulated services: the desktop's settings, the crawler's dice and
// the tests' timings all come here.
struct SimSettings {
    double load_seconds = 1.5;            // from a request to loaded (or to "no fill")
    double advert_seconds = 5;            // every advert's length; a rewarded one pays only at its end
    double secondary_retry_seconds = 60;  // the secondary service asks again for a placement that failed
    // Whether a unit can load, by "primary:rewarded", "primary:interstitial", "primary:banner" (the
    // roles of the two interstitial unit ids), "primary:UNIT-ID" or "secondary:PLACEMENT"; absent is on.
    // A unit switched off never fills, whatever the policy says.
    std::map<std::string, bool> fill;
    Policy policy;
};

class SimVideo;
class SimInterstitial;
class SimSecondary;

// The state both services share: one screen, one clock. Made by `create`; the services it hands
// out keep it alive.
class SimAds : public std::enable_shared_from_this<SimAds> {
public:
    // `ids` names the interstitial roles: the unit of `interstitialUnitId` is "interstitial", of
    // `bannerUnitId` "banner".
    static std::shared_ptr<SimAds> create(SimSettings settings, Settings ids);
    ~SimAds();
    std::unique_ptr<PrimaryService> make_primary();
    std::unique_ptr<SecondaryService> make_secondary();

    // Steps with the engine's frames and puts the overlay last under its root, so it lies over the
    // whole scene. Once, after the scene is loaded; nothing loads before it.
    void attach(Engine& engine);

    // The overlay's words in the player's language: `words(key)` gives the text of one of the keys
    // below, or nothing, and then the English built in is said. Asked each time the overlay is
    // filled. Keys: "advert badge", "close", "advert visit", "advert primary", "advert secondary",
    // "advert rewarded", "advert interstitial", "advert interstitial banner", "advert placement",
    // "advert unit", "advert seconds left", "advert second left", "advert over", "advert watch",
    // "advert earned", "advert may close", "advert ended".
    void set_words(std::function<std::string(const std::string&)> words) { words_ = std::move(words); }

    // For automation. The unit is a role, an interstitial unit id or a placement; false when the
    // service has no such unit.
    bool set_fill(Service service, const std::string& unit, bool on);
    // Ends the advert on screen; false when there is none.
    bool finish(Finish how);
    bool showing() const { return on_screen_.has_value(); }
    // Units with fill on that are not loaded, each as "primary:banner (loading)".
    std::vector<std::string> not_loaded() const;
    nlohmann::json dump() const;

private:
    friend class SimVideo;
    friend class SimInterstitial;
    friend class SimSecondary;
    friend class SimPrimary;

    enum class State { None, Loading, Loaded };
    struct Load {
        State state = State::None;
        bool checked = false;  // reachability looked at, the first step after the request
        double due = 0;        // when the answer comes online
    };
    struct Unit {
        int requests = 0;
        std::string unit_id;  // primary units
    };
    struct Placement {
        Load load;
        double retry_at = -1;
    };
    enum class Kind { Video, Interstitial, Placement };
    struct OnScreen {
        std::string advert;  // "primary:rewarded", "secondary:video", ...
        Kind kind;
        std::string placement;
        double left;
        std::optional<Ending> ending;  // how it ends by itself, if it does
        double on_for = 0;             // seconds on screen so far
        bool watched = false;
        int armed = 0;  // the control a press went down on
    };
    struct Overlay {
        SceneObject* root = nullptr;
        SceneObject *close = nullptr, *visit = nullptr;
        SceneObject *service = nullptr, *unit = nullptr, *count = nullptr, *count_unit = nullptr, *hint = nullptr;
        SceneObject *close_text = nullptr, *badge_text = nullptr, *visit_text = nullptr;
    };

    SimAds(SimSettings settings, Settings ids);
    void step(double seconds);
    // Advances one load; the callbacks are queued, never run inside.
    void advance(Load& load, const std::string& key, const std::function<bool()>& reachable, std::function<void()> loaded,
                 std::function<void(const std::string&)> failed);
    void request(Load& load, const std::string& key);
    // The fill switch of a unit, from the settings or `set_fill`.
    bool fill(const std::string& key) const;
    std::string interstitial_key(const std::string& unit_id) const;
    // Of the unit's newest load, whether or not its advert shows.
    State load_state(const std::string& key) const;
    std::string state_of(const std::string& key) const;
    bool open(std::string advert, Kind kind, std::string placement = {});
    void close(Finish how);
    void handle_input();
    void refresh_overlay();
    std::string say(const char* key, const char* english) const;
    // An advert has the sound while it shows: every source of the scene is held, and let go after.
    void hold_sound(bool held);
    void build_overlay(SceneObject& root);
    void queue(std::function<void()> f) { due_.push_back(std::move(f)); }
    SecondaryListener* listener() const;

    SimSettings settings_;
    Settings ids_;
    Engine* engine_ = nullptr;
    double now_ = 0;
    std::map<std::string, Unit> units_;  // every unit and placement, by "service:name"
    std::unique_ptr<SimVideo> video_;
    Load video_load_;
    std::map<std::uint64_t, SimInterstitial*> interstitials_;  // the live objects, by id
    std::map<std::string, std::uint64_t> latest_;               // the newest object of each unit
    std::uint64_t next_id_ = 0;
    SimSecondary* secondary_ = nullptr;
    std::optional<std::string> game_id_;  // set once initialised
    std::map<std::string, Placement> placements_;
    std::optional<OnScreen> on_screen_;
    std::vector<std::string> shown_;
    std::vector<std::function<void()>> due_;  // callbacks for the next step
    Overlay overlay_;
    std::function<std::string(const std::string&)> words_;
    std::vector<std::weak_ptr<const void>> held_lifetimes_;
    std::vector<SceneObject*> held_;  // the sources this advert paused, with their objects' lifetimes
};

// The simulated services behind a primary service, or null when it is another kind.
SimAds* simulated(PrimaryService& primary);

}  // namespace platform::ads
