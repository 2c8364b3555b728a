// The simulated advertising services: loads, the advert on screen and its overlay, and the state
// automation reads.
#include "platform/ads/sim_ads.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace platform::ads {

namespace {
// Simulates both advertising services on the engine's frame clock. The service objects given to
// the game share one SimAds, which holds the load states, the advert on screen and a queue of
// events. A frame step moves the clock, settles loads that are due, runs the advert on screen with
// its input, and last fires the queued events, so the game's callbacks run after the step's own
// work is done. attach() has to come first, because without an engine there are no steps and
// open() refuses every advert.
const char* const kPlacements[] = {"rewardedVideo", "video", "display"};
constexpr const char* kNoNetwork = "no internet connection";
constexpr const char* kNoFill = "no fill";
enum Control { kNone = 0, kClose = 1, kVisit = 2 };
// The clock is a sum of frame lengths; a due time it reaches up to rounding has come.
constexpr double kEpsilon = 1e-9;

// A child laid out from the parent's top-left corner, in canvas units.
SceneObject& box(SceneObject& parent, const char* name, float x, float y, float w, float h) {
    // Callers count y downwards from the parent's top edge, while the anchored position counts
    // upwards, hence the sign change: y = 70 is stored as -70.
    SceneObject& o = parent.add_child(name);
    o.rect.anchor_min = o.rect.anchor_max = {0, 1};
    o.rect.pivot = {0, 1};
    o.rect.anchored_position = {x, -y};
    o.rect.size_delta = {w, h};
    return o;
}
SceneObject& text(SceneObject& parent, const char* name, float x, float y, float w, float h, float size, Color colour,
                  bool bold = false) {
    SceneObject& o = box(parent, name, x, y, w, h);
    o.label = Label{};
    o.label->font_size = size;
    o.label->color = colour;
    o.label->bold = bold;
    return o;
}
SceneObject& panel(SceneObject& parent, const char* name, float x, float y, float w, float h, Color colour, float corner) {
    SceneObject& o = box(parent, name, x, y, w, h);
    o.image = Image{};
    o.image->color = colour;
    o.image->corner_radius = corner;
    return o;
}
}  // namespace

// ---- The objects the game holds ----

class SimVideo final : public RewardedVideo {
public:
    explicit SimVideo(SimAds& core) : core_(core) {}
    // There is one video load whatever unit id is passed; the id is kept for the overlay and the
    // dump. A call during a load joins it.
    void load(const std::string& unit_id) override {
        core_.units_["primary:rewarded"].unit_id = unit_id;
        core_.request(core_.video_load_, "primary:rewarded");
    }
    bool is_loaded() const override { return core_.video_load_.state == SimAds::State::Loaded; }
    void show() override {
        if (!is_loaded()) return;  // a real service logs and shows nothing
        // open() refuses while another advert is up, and then the loaded video is kept for a later
        // try. Once shown it is used up and has to be loaded again. The events are queued, so
        // show() returns before the game hears them.
        if (core_.open("primary:rewarded", SimAds::Kind::Video)) {
            core_.video_load_.state = SimAds::State::None;
            core_.queue([this] { events.opening.emit(); });
            core_.queue([this] { events.started.emit(); });
        }
    }

private:
    SimAds& core_;
};

// Enters itself by id in the core's table of plain pointers, through which step() drives its load,
// and leaves the table on destruction. Its shared_ptr keeps the core alive until then.
class SimInterstitial final : public Interstitial {
public:
    SimInterstitial(std::shared_ptr<SimAds> core, std::string key)
        : core_(std::move(core)), key_(std::move(key)), id_(++core_->next_id_) {
        core_->interstitials_[id_] = this;
        // Several interstitials may exist for one unit; the newest speaks for it in load_state().
        core_->latest_[key_] = id_;
    }
    ~SimInterstitial() override { core_->interstitials_.erase(id_); }
    void load() override { core_->request(load_, key_); }
    bool is_loaded() const override { return load_.state == SimAds::State::Loaded; }
    void show() override {
        if (is_loaded() && core_->open(key_, SimAds::Kind::Interstitial)) load_.state = SimAds::State::None;
    }

    SimAds::Load load_;
    const std::string& key() const { return key_; }
    std::uint64_t id() const { return id_; }

private:
    // Must stay declared before id_, whose initialiser reads this member; the constructor's
    // parameter has been moved from by then.
    std::shared_ptr<SimAds> core_;
    std::string key_;
    std::uint64_t id_;
};

class SimPrimary final : public PrimaryService {
public:
    explicit SimPrimary(std::shared_ptr<SimAds> core) : core_(std::move(core)) {}
    RewardedVideo& rewarded_video() override { return *core_->video_; }
    std::unique_ptr<Interstitial> create_interstitial(const std::string& unit_id) override {
        std::string key = core_->interstitial_key(unit_id);
        core_->units_[key].unit_id = unit_id;
        return std::make_unique<SimInterstitial>(core_, key);
    }
    SimAds& core() { return *core_; }

private:
    std::shared_ptr<SimAds> core_;
};

class SimSecondary final : public SecondaryService {
public:
    // The core keeps a plain pointer back, cleared by the destructor, so that SimAds::listener()
    // gives null once this service is gone.
    explicit SimSecondary(std::shared_ptr<SimAds> core) : core_(std::move(core)) { core_->secondary_ = this; }
    ~SimSecondary() override { core_->secondary_ = nullptr; }
    void initialize(const std::string& game_id, bool) override {
        // The first call counts and later ones are ignored, so loads under way are not requested
        // twice.
        if (core_->game_id_) return;
        core_->game_id_ = game_id;
        for (const char* p : kPlacements) core_->request(core_->placements_[p].load, std::string("secondary:") + p);
    }
    // Uses find(), so asking about an unknown placement answers false and does not create an entry
    // that step() would then start loading.
    bool is_ready(const std::string& placement) const override {
        auto it = core_->placements_.find(placement);
        return it != core_->placements_.end() && it->second.load.state == SimAds::State::Loaded;
    }
    void show(const std::string& placement) override {
        if (is_ready(placement) && core_->open("secondary:" + placement, SimAds::Kind::Placement, placement)) {
            core_->placements_[placement].load.state = SimAds::State::None;
            // Captures a plain pointer because the queue belongs to the core itself; a shared_ptr
            // stored there would keep the core alive in a cycle.
            core_->queue([c = core_.get(), placement] {
                if (auto* l = c->listener()) l->OnStart(placement);
            });
            return;
        }
        // Not ready, or another advert on screen: a real service reports the show as failed.
        core_->queue([c = core_.get(), placement] {
            if (auto* l = c->listener()) l->OnFinish(placement, ShowResult::Failed);
        });
    }

private:
    std::shared_ptr<SimAds> core_;
};

// Gives null for any other implementation of the service, so callers can tell whether the
// simulation is in use.
SimAds* simulated(PrimaryService& primary) {
    auto* sim = dynamic_cast<SimPrimary*>(&primary);
    return sim ? &sim->core() : nullptr;
}

// ---- The shared state ----

std::shared_ptr<SimAds> SimAds::create(SimSettings settings, Settings ids) {
    // The object must be owned by a shared_ptr from the start, since make_primary(),
    // make_secondary() and attach() derive their pointers from it.
    return std::shared_ptr<SimAds>(new SimAds(std::move(settings), std::move(ids)));
}

SimAds::SimAds(SimSettings settings, Settings ids) : settings_(std::move(settings)), ids_(std::move(ids)) {
    video_ = std::make_unique<SimVideo>(*this);
    units_["primary:rewarded"].unit_id = ids_.rewardedVideoUnitId;
    units_["primary:interstitial"].unit_id = ids_.interstitialUnitId;
    units_["primary:banner"].unit_id = ids_.bannerUnitId;
    for (const char* p : kPlacements) {
        // Indexing creates the entry, so set_fill(), dump() and not_loaded() know the placement
        // before its first request.
        units_[std::string("secondary:") + p];
        placements_[p];
    }
}

SimAds::~SimAds() = default;

std::unique_ptr<PrimaryService> SimAds::make_primary() { return std::make_unique<SimPrimary>(shared_from_this()); }
std::unique_ptr<SecondaryService> SimAds::make_secondary() { return std::make_unique<SimSecondary>(shared_from_this()); }

void SimAds::attach(Engine& engine) {
    engine_ = &engine;
    build_overlay(engine.root());
    // The engine's step holds a weak pointer and so does not prolong the core's life; after the
    // core is gone the step does nothing. The lock keeps the core alive while a callback runs.
    engine.add_frame_step([weak = weak_from_this()](double seconds) {
        if (auto self = weak.lock()) self->step(seconds);
    });
}

// Both configured ids map to a fixed role name; any other id becomes its own key, for example
// "abc" gives "primary:abc".
std::string SimAds::interstitial_key(const std::string& unit_id) const {
    if (unit_id == ids_.interstitialUnitId) return "primary:interstitial";
    if (unit_id == ids_.bannerUnitId) return "primary:banner";
    return "primary:" + unit_id;
}

// A unit without an entry has adverts; only an explicit false withholds them.
bool SimAds::fill(const std::string& key) const {
    auto it = settings_.fill.find(key);
    return it == settings_.fill.end() || it->second;
}

SecondaryListener* SimAds::listener() const { return secondary_ ? secondary_->listener() : nullptr; }

// Counts the request even when it joins a load under way. A unit that is already loaded starts
// over and is not ready until the new load ends. The due time is absolute: at clock 10 with 2
// seconds to load, it is 12.
void SimAds::request(Load& load, const std::string& key) {
    ++units_[key].requests;
    if (load.state == State::Loading) return;  // joins the load under way
    const auto& pick = settings_.policy.load_seconds;
    load = Load{State::Loading, false, now_ + (pick ? pick(key) : settings_.load_seconds)};
}

// Looks at the connection on the load's first step and again when it is due. A load asked for at
// 10 and due at 12 fails at once if the first look is offline; if the connection drops at 11, it
// fails at 12.
void SimAds::advance(Load& load, const std::string& key, const std::function<bool()>& reachable, std::function<void()> loaded,
                     std::function<void(const std::string&)> failed) {
    if (load.state != State::Loading) return;
    // Offline a request fails at once; online the answer takes the load time.
    if (!load.checked) {
        load.checked = true;
        if (reachable() && now_ + kEpsilon < load.due) return;
    } else if (now_ + kEpsilon < load.due) {
        return;
    }
    const bool online = reachable();
    const auto& fills = settings_.policy.fills;
    // The policy is asked last, so it is consulted once per load and just for loads that the
    // connection and the fill switch would let through.
    if (online && fill(key) && (!fills || fills(key))) {
        load.state = State::Loaded;
        queue(loaded);
    } else {
        // The state is cleared before the failure is heard, so a handler that calls load() again
        // starts a new load and does not join the failed one.
        load.state = State::None;
        queue([failed, why = std::string(online ? kNoFill : kNoNetwork)] { failed(why); });
    }
}

void SimAds::step(double seconds) {
    now_ += seconds;
    // Looked at once a step at most, and only when a load needs it.
    std::optional<bool> online;
    const std::function<bool()> reachable = [&] {
        if (!online) online = engine_->services().device.internet_reachable();
        return *online;
    };
    advance(video_load_, "primary:rewarded", reachable, [this] { video_->events.loaded.emit(); },
            [this](const std::string& why) { video_->events.failed_to_load.emit(why); });
    for (auto& [id, unit] : interstitials_) {
        // Queued events find the interstitial again by id when they fire, because an earlier
        // callback of the same step may have destroyed it.
        auto find = [this, id = id] {
            auto it = interstitials_.find(id);
            return it == interstitials_.end() ? nullptr : it->second;
        };
        auto loaded = [find] {
            if (auto* u = find()) u->events.loaded.emit();
        };
        auto failed = [find](const std::string& why) {
            if (auto* u = find()) u->events.failed_to_load.emit(why);
        };
        advance(unit->load_, unit->key(), reachable, loaded, failed);
    }
    // The secondary service keeps its placements ready by itself.
    for (auto& [name, p] : placements_) {
        const std::string key = "secondary:" + name;
        // A retry time of -1 means that none is waiting.
        if (p.retry_at >= 0 && now_ + kEpsilon >= p.retry_at) {
            // Offline it waits another round rather than ask in vain.
            p.retry_at = -1;
            if (reachable()) request(p.load, key);
            else p.retry_at = now_ + settings_.secondary_retry_seconds;
        }
        auto ready = [this, name = name] {
            if (auto* l = listener()) l->OnReady(name);
        };
        auto error = [this, name = name](const std::string& why) {
            if (auto* l = listener()) l->OnError(name + ": " + why);
        };
        advance(p.load, key, reachable, ready, error);
        // Plans a retry for a placement that is empty after a failure. The one on screen is left
        // out, since close() requests its next load itself.
        if (p.load.state == State::None && p.retry_at < 0 && game_id_ && !(on_screen_ && on_screen_->placement == name))
            p.retry_at = now_ + settings_.secondary_retry_seconds;
    }

    if (on_screen_) {
        OnScreen& a = *on_screen_;
        a.on_for += seconds;
        if (!a.watched) {
            a.left -= seconds;
            if (a.left <= kEpsilon) {
                a.left = 0;
                a.watched = true;
                // The reward is queued when the countdown ends, not when the advert is closed, so
                // rewarded reaches the game ahead of closed.
                if (a.kind == Kind::Video) queue([this] { video_->events.rewarded.emit("reward", 1); });
            }
        }
        handle_input();
        // handle_input() may have closed the advert, which ends the reference above, so on_screen_
        // is tested afresh. The scripted ending counts from the opening and may come before or
        // after the countdown's end.
        if (on_screen_ && on_screen_->ending && on_screen_->on_for + kEpsilon >= on_screen_->ending->after_seconds) {
            // Copied because close() clears the record it lives in.
            const Ending e = *on_screen_->ending;
            if (e.visits && on_screen_->kind == Kind::Video) queue([this] { video_->events.leaving_application.emit(); });
            close(e.how);
        }
        if (on_screen_) refresh_overlay();
    }

    // The queue is swapped out first because callbacks may add to it: a show() made from a loaded
    // handler queues its events for the next step and does not disturb this loop.
    std::vector<std::function<void()>> run;
    run.swap(due_);
    for (auto& f : run) f();
}

// ---- On screen ----

bool SimAds::open(std::string advert, Kind kind, std::string placement) {
    if (on_screen_ || !engine_) return false;  // one advert at a time, and only over a scene
    // Logged before the string is moved into the on-screen record below.
    shown_.push_back(advert);
    const auto& ending = settings_.policy.ending;
    // Without a scripted ending the advert stays up until the player closes it or finish() is
    // called.
    std::optional<Ending> ends = ending ? ending(advert) : std::nullopt;
    on_screen_ = OnScreen{std::move(advert), kind, std::move(placement), settings_.advert_seconds, ends};
    overlay_.root->set_active(true);
    hold_sound(true);
    refresh_overlay();
    return true;
}

bool SimAds::finish(Finish how) {
    if (!on_screen_) return false;
    close(how);
    return true;
}

void SimAds::close(Finish how) {
    // Moved out before the reset because the switch still needs the kind, placement and watched
    // flag.
    OnScreen a = std::move(*on_screen_);
    on_screen_.reset();
    overlay_.root->set_active(false);
    hold_sound(false);
    switch (a.kind) {
        case Kind::Video:
            // A video watched to the end had its reward queued by step(); testing the flag keeps
            // it from being paid twice. Here the reward is for an advert ended early as earned.
            if (how == Finish::Earned && !a.watched) queue([this] { video_->events.rewarded.emit("reward", 1); });
            queue([this] { video_->events.closed.emit(); });
            break;
        case Kind::Interstitial:
            break;  // the game hears nothing of an interstitial's end
        case Kind::Placement: {
            ShowResult r = how == Finish::Earned ? ShowResult::Finished : how == Finish::Closed ? ShowResult::Skipped : ShowResult::Failed;
            queue([this, placement = a.placement, r] {
                if (auto* l = listener()) l->OnFinish(placement, r);
            });
            // The used placement starts loading again at once; the advert's name is also its unit
            // key, such as "secondary:video".
            request(placements_[a.placement].load, a.advert);
            break;
        }
    }
}

void SimAds::handle_input() {
    Input& in = engine_->input();
    const Vec2 at = in.pointer_position();
    auto control = [&] {
        // Visit is tested only while active, since refresh_overlay() hides it for adverts other
        // than the primary video.
        if (overlay_.close->canvas_box.contains(at)) return kClose;
        if (overlay_.visit->active_self() && overlay_.visit->canvas_box.contains(at)) return kVisit;
        return kNone;
    };
    OnScreen& a = *on_screen_;
    // Remembers the control under the press. It acts on release only if the pointer is still over
    // the same one, so sliding off cancels the tap, and so does a press begun elsewhere.
    if (in.pointer_went_down()) a.armed = control();
    bool close_now = in.back_pressed();
    if (in.pointer_went_up()) {
        int c = control();
        if (c == a.armed && c == kClose) close_now = true;
        if (c == a.armed && c == kVisit) queue([this] { video_->events.leaving_application.emit(); });
        a.armed = kNone;
    }
    in.claim_frame();  // nothing under the advert hears this frame's input
    // Comes last because close() clears the record that the reference points to. For a placement,
    // the watched flag decides between Finished and Skipped.
    if (close_now) close(a.watched ? Finish::Earned : Finish::Closed);
}

// The English text stands in both when no word source is set and when it returns an empty string.
std::string SimAds::say(const char* key, const char* english) const {
    std::string words = words_ ? words_(key) : std::string();
    return words.empty() ? english : words;
}

void SimAds::hold_sound(bool held) {
    if (held) {
        for_each_object(engine_->root(), [this](SceneObject& o) {
            // Takes only sources that are playing or at least not paused, so those the game had
            // paused itself stay paused after the advert.
            if (o.audio && !o.audio->paused) {
                o.audio->paused = true;
                held_.push_back(&o);
                held_lifetimes_.push_back(o.lifetime());
            }
        });
        return;
    }
    // An object may be destroyed while the advert is up; its lifetime is checked before the plain
    // pointer is used.
    for (std::size_t i = 0; i < held_.size(); ++i)
        if (!held_lifetimes_[i].expired()) held_[i]->audio->paused = false;
    held_.clear();
    held_lifetimes_.clear();
}

void SimAds::refresh_overlay() {
    const OnScreen& a = *on_screen_;
    const bool rewarded = a.kind == Kind::Video || a.placement == "rewardedVideo";
    // Takes what follows the colon: "primary:banner" gives "banner".
    std::string role = a.advert.substr(a.advert.find(':') + 1);
    overlay_.badge_text->label->text = say("advert badge", "TEST ADVERT");
    overlay_.close_text->label->text = say("close", "Close");
    overlay_.visit_text->label->text = say("advert visit", "Visit the advertiser");
    if (a.kind == Kind::Placement) {
        overlay_.service->label->text = say("advert secondary", "Secondary service");
        overlay_.unit->label->text = say("advert placement", "Placement") + " \"" + a.placement + "\"";
    } else {
        overlay_.service->label->text = say("advert primary", "Primary service");
        std::string what = a.kind == Kind::Video ? say("advert rewarded", "Rewarded video")
                           : role == "banner"    ? say("advert interstitial banner", "Interstitial (banner)")
                                                 : say("advert interstitial", "Interstitial");
        overlay_.unit->label->text = what + " \xc2\xb7 " + say("advert unit", "unit") + " " + units_[a.advert].unit_id;
    }
    // Rounds up, so 4.2 seconds left shows 5, and the last second shows 1 until it is over. The
    // epsilon keeps a rounding error just above 4 from showing 5.
    overlay_.count->label->text = std::to_string(int(std::ceil(a.left - kEpsilon)));
    overlay_.count_unit->label->text = a.left > 1   ? say("advert seconds left", "seconds left")
                                       : a.left > 0 ? say("advert second left", "second left")
                                                    : say("advert over", "the advert is over");
    if (rewarded)
        overlay_.hint->label->text = a.watched ? say("advert earned", "Reward earned. Close the advert to go back to the game.")
                                               : say("advert watch", "Watch to the end to earn the reward. Closing it now earns nothing.");
    else
        overlay_.hint->label->text = a.watched ? say("advert ended", "The advert is over. Close it to go back to the game.")
                                               : say("advert may close", "You may close the advert at any time.");
    overlay_.visit->set_active(a.kind == Kind::Video);
}

void SimAds::build_overlay(SceneObject& root) {
    const Color white{1, 1, 1, 1}, navy{0.08f, 0.13f, 0.24f, 1}, pale{0.75f, 0.8f, 0.9f, 1};
    SceneObject& o = root.add_child("Test Advert");
    o.set_anchors({0, 0}, {1, 1});
    o.rect.size_delta = {0, 0};
    o.image = Image{};
    // Opaque, as a real advert is: it covers the game, and takes every tap on the screen.
    o.image->color = {0.05f, 0.07f, 0.13f, 1};
    overlay_.root = &o;
    SceneObject& close = panel(o, "Close", 780, 70, 240, 110, white, 24);
    overlay_.close_text = &text(close, "Text", 16, 0, 208, 110, 46, navy, true);
    overlay_.close_text->label->wrap = false;  // set smaller where the word is longer
    overlay_.close = &close;
    SceneObject& badge = panel(o, "Badge", 90, 300, 900, 130, {1, 0.8f, 0.18f, 1}, 20);
    overlay_.badge_text = &text(badge, "Text", 24, 0, 852, 130, 76, navy, true);
    overlay_.badge_text->label->wrap = false;
    overlay_.service = &text(o, "Service", 90, 480, 900, 80, 52, white, true);
    overlay_.unit = &text(o, "Unit", 90, 560, 900, 70, 40, pale);
    overlay_.unit->label->wrap = false;
    SceneObject& count = panel(o, "Countdown", 290, 700, 500, 440, {0.15f, 0.2f, 0.33f, 1}, 40);
    overlay_.count = &text(count, "Seconds", 0, 40, 500, 280, 220, white, true);
    overlay_.count_unit = &text(count, "Unit", 0, 320, 500, 80, 40, pale);
    overlay_.count_unit->label->wrap = false;
    overlay_.hint = &text(o, "Hint", 90, 1220, 900, 200, 44, white);
    SceneObject& visit = panel(o, "Visit", 240, 1560, 600, 130, {0.3f, 0.62f, 1, 1}, 30);
    overlay_.visit_text = &text(visit, "Text", 24, 0, 552, 130, 44, white, true);
    overlay_.visit_text->label->wrap = false;
    overlay_.visit = &visit;
    // Laid out above for the 1080 x 1920 canvas: on another shape the column stays centred, hangs
    // from the top but for the link, which keeps its distance from the bottom, and keeps clear of
    // the screen's insets; the cover itself reaches every edge.
    for (auto& c : o.children()) {
        // Moves the direct children alone; the labels inside a panel are placed from that panel
        // and follow it. The Close button's x of 780 becomes 780 - 540 = 240 to the right of the
        // centre.
        c->rect.anchor_min.x = c->rect.anchor_max.x = 0.5f;
        c->rect.anchored_position.x -= kCanvasWidth / 2;
        c->rect.safe = true;
    }
    visit.rect.anchor_min.y = visit.rect.anchor_max.y = 0;
    // Turns a distance from the top into one from the bottom: -1560 + 1920 puts the link's top
    // edge 360 above the lower edge.
    visit.rect.anchored_position.y += kCanvasHeight;
    o.set_active(false);
}

// ---- Automation ----

bool SimAds::set_fill(Service service, const std::string& unit, bool on) {
    // Primary units go by role name or by unit id, secondary ones by placement; an unknown name
    // changes nothing and returns false. The switch is read when a load comes due, so it still
    // affects one under way, but an advert already loaded stays loaded.
    std::string key;
    if (service == Service::Secondary) {
        if (!placements_.count(unit)) return false;
        key = "secondary:" + unit;
    } else if (unit == "rewarded" || unit == "interstitial" || unit == "banner") {
        key = "primary:" + unit;
    } else {
        key = interstitial_key(unit);
        if (!units_.count(key)) return false;
    }
    settings_.fill[key] = on;
    return true;
}

SimAds::State SimAds::load_state(const std::string& key) const {
    if (key == "primary:rewarded") return video_load_.state;
    // The prefix "secondary:" is 10 characters long. at() throws for a placement that does not
    // exist, so the key must be a known one.
    if (key.rfind("secondary:", 0) == 0) return placements_.at(key.substr(10)).load.state;
    auto latest = latest_.find(key);
    auto it = latest == latest_.end() ? interstitials_.end() : interstitials_.find(latest->second);
    return it == interstitials_.end() ? State::None : it->second->load_.state;
}

std::string SimAds::state_of(const std::string& key) const {
    // Tested before the load state, which is back to none once the advert has opened.
    if (on_screen_ && on_screen_->advert == key) return "showing";
    State s = load_state(key);
    return s == State::Loaded ? "loaded" : s == State::Loading ? "loading" : "none";
}

// Units whose fill is switched off are left out, so waiting for an empty list does not hang on
// them. An advert on screen is listed, as "showing".
std::vector<std::string> SimAds::not_loaded() const {
    std::vector<std::string> out;
    for (auto& [key, unit] : units_)
        if (fill(key) && load_state(key) != State::Loaded) out.push_back(key + " (" + state_of(key) + ")");
    return out;
}

nlohmann::json SimAds::dump() const {
    nlohmann::json d;
    d["primary"] = nlohmann::json::object();
    d["secondary"] = nlohmann::json::object();
    for (auto& [key, unit] : units_) {
        auto colon = key.find(':');
        nlohmann::json u = {{"state", state_of(key)}, {"requests", unit.requests}, {"fill", fill(key)}};
        if (key[0] == 'p') u["unit"] = unit.unit_id;
        // Splits the key at its first colon, so "secondary:video" lands under "secondary", then
        // "video".
        d[key.substr(0, colon)][key.substr(colon + 1)] = u;
    }
    // Null until the secondary service has been initialised.
    d["secondaryGameId"] = game_id_ ? nlohmann::json(*game_id_) : nlohmann::json();
    d["shown"] = shown_;
    if (on_screen_)
        d["onScreen"] = {{"advert", on_screen_->advert}, {"secondsLeft", std::round(on_screen_->left * 1000) / 1000}, {"watched", on_screen_->watched}};
    else
        d["onScreen"] = nullptr;
    return d;
}

}  // namespace platform::ads
