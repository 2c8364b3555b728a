// One seed of the crawl: prepare the store, start the game, play events, check every frame.
#include "crawl/crawler.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>

#include "app/game.h"
#include "app/sim_ads_settings.h"
#include "crawl/accessibility.h"
#include "crawl/crawl_ads.h"
#include "learning/schedule.h"
#include "menu/decor_controller.h"
#include "model/navigation.h"
#include "model/preference_keys.h"
#include "platform/engine/backend.h"
#include "popups/popups_controller.h"

namespace crawl {

using platform::SceneObject;
using platform::Vec2;

// Plays one seed of random events against an app::Game on a checked in-memory store. run() makes a
// Crawl, whose constructor derives the starting save and the network state from the seed; go()
// then plays games on that same store until the event budget is spent or something fails. Each
// event feeds input and advances through frame(), which checks timing, navigation code and store
// after the game's own frame, then lets observe() record coverage. The crawler's choices come from
// one generator, so the order of its draws is part of what a seed means.
const char* start_name(Start s) {
    switch (s) {
        case Start::Fresh: return "fresh install";
        case Start::MidGame: return "mid-game";
        case Start::AllOpen: return "all parts open";
        case Start::NoHearts: return "no hearts";
        case Start::NoHints: return "no hints";
    }
    return "?";
}

// These names must match what the decor controller's screen_name() gives, because observe()
// collects those and the coverage check compares the number collected with the size of this list.
const std::vector<std::string>& all_screens() {
    static const std::vector<std::string> s = {"title", "parts", "levels", "level", "transition",
                                                "round", "answer card", "summary", "statistics"};
    return s;
}

// Slots whose name is null are unused and left out, so they are not demanded by the coverage
// check. The "nested " prefix is the one observe() adds, and keeps a popup apart from a nested one
// of the same name.
const std::vector<std::string>& all_popups() {
    static const std::vector<std::string> p = [] {
        std::vector<std::string> out;
        for (int k = 0; k < popups::kPopupSlots; ++k)
            if (const char* n = popups::popup_kind_name(k)) out.push_back(n);
        for (int k = 0; k < popups::kPopupInPopupSlots; ++k)
            if (const char* n = popups::popup_in_popup_kind_name(k)) out.push_back(std::string("nested ") + n);
        return out;
    }();
    return p;
}

// True when the whole key fits one of four patterns, which are compiled once on first use. A new
// preference key must be added here, or the first write of it fails the crawl.
bool known_key(const std::string& key) {
    // The families of docs/architecture.md: global keys, per part, per level, per answer.
    static const std::regex global(
        "Health|Stars|hintDelete2AnswerCount|showAnswerCount|clickNoHintCount|HintClick|Gift|Gift2|NoHealthPopupCount|"
        "showAD|clickDownload|Policy|Rate|Language|NoMusic|NoSound|LearnFormat|PlayedDay|PlayedStreak");
    // One family name is another plus a digit, yet both parse: "ClickOnADSfromParts1" is part 1 of
    // the first family and "ClickOnADSfromParts10" is part 0 of the second.
    static const std::regex part(
        "(CompleteCount|PartOpen|ClickOnADSfromParts|ClickOnADSfromParts1|RoundAsked|RoundRight)[0-8]");
    // Part 0 to 8, a space, then level 0 to 15 without a leading zero: "ReviewBox3 12" fits, while
    // "ReviewBox3 16" and "ReviewBox3 05" do not.
    static const std::regex level(
        "(Complete|Star|haveWrongAnswer|haveWrongAnswerRARECASE|wrongCount|wrongAnswerInt|hintDeleteButtonsLevel|"
        "deleteHint|deleteFirstAnswer|deleteSecondAnswer|ReviewBox|ReviewDue)[0-8] (1[0-5]|[0-9])");
    static const std::regex answer("wrongAnswer[0-8] (1[0-5]|[0-9]) [0-3]");
    return std::regex_match(key, global) || std::regex_match(key, part) || std::regex_match(key, level) ||
           std::regex_match(key, answer);
}

namespace {

// The memory store, checking each write against the key families and the ranges play reaches.
class CheckedStore final : public platform::PreferenceStore {
public:
    bool has(std::string_view k) const override { return inner.has(k); }
    std::int32_t get(std::string_view k, std::int32_t f) const override { return inner.get(k, f); }
    // Checks come before the write, and a bad value is still stored: the game runs on as it would
    // with a plain store, and Crawl::frame() picks the recorded fault up once the game's frame is
    // over.
    void set(std::string_view k, std::int32_t v) override {
        std::string key(k);
        if (!known_key(key)) fault("wrote the key \"" + key + "\", of no documented family");
        // Does nothing unless the key being written is the named one, so the calls below can stand
        // in a row. Both limits are inclusive. The families pass the key itself as the name, since
        // their prefix was already tested.
        auto range = [&](const char* name, std::int64_t lo, std::int64_t hi) {
            if (key == name && (v < lo || v > hi))
                fault(key + " = " + std::to_string(v) + ", outside " + std::to_string(lo) + ".." + std::to_string(hi));
        };
        // Hearts have no ceiling and hints grow by two a video; the developers' panel adds hundreds.
        range("Health", 0, developer ? INT32_MAX : 100000);
        // The lower limit is the value stored so far, so this has to run before inner.set(): with
        // 13 stars stored, writing 12 is a fault and writing 13 again is not.
        range("Stars", inner.get("Stars", 0), developer ? INT32_MAX : 144);  // stars only grow
        range("hintDelete2AnswerCount", 0, INT32_MAX);
        range("showAnswerCount", 0, INT32_MAX);
        if (key.starts_with("CompleteCount")) range(key.c_str(), 0, 16);
        if (key.starts_with("ReviewBox")) range(key.c_str(), 0, learning::kBoxCount - 1);
        // With day at 20000, the earliest due day allowed is 20001, and the latest is the last
        // learning interval after 20000.
        if (key.starts_with("ReviewDue")) range(key.c_str(), day + 1, day + learning::kIntervals.back());
        range("LearnFormat", 1, 1);
        range("PlayedDay", day, day);  // the crawler's date stands still
        range("PlayedStreak", 1, INT32_MAX);
        inner.set(k, v);
    }
    void remove(std::string_view k) override { inner.remove(k); }
    void clear() override { inner.clear(); }
    void replace_all(const std::map<std::string, std::int32_t>& kept) override { inner.replace_all(kept); }
    std::map<std::string, std::int32_t> all() const override { return inner.all(); }

    // Keeps the first fault only, as later ones may just follow from it.
    void fault(const std::string& what) {
        if (failure.empty()) failure = what;
    }
    platform::MemoryStore inner;
    std::string failure;
    bool developer = false;  // the developers' panel has been opened on this store
    int day = 20000;         // the date the crawled games see (2024-10-04)
};

// Writes the save a seed starts from. It goes through the checked store, so these values must obey
// the same key families and ranges as the game's own writes; a fault here shows at the first
// frame. A fresh install stays wholly empty, without even the accepted policy that the other
// starts share.
void prepare(platform::PreferenceStore& s, Start start) {
    if (start == Start::Fresh) return;
    s.set("Policy", 1);
    switch (start) {
        case Start::Fresh: break;
        case Start::MidGame:
            s.set("Stars", 13);
            s.set("Health", 3);
            s.set("PartOpen1", 1);
            s.set("CompleteCount0", 12);
            // Levels 0 to 11 are complete, which has to agree with the CompleteCount0 of 12
            // written above; level 12 is left in progress with one wrong answer.
            for (int l = 0; l < 12; ++l) s.set(model::level_key("Complete", 0, l), 1), s.set(model::level_key("Star", 0, l), 1);
            s.set("CompleteCount1", 1);
            s.set(model::level_key("Complete", 1, 0), 1);
            s.set(model::level_key("Star", 1, 0), 1);
            s.set(model::level_key("haveWrongAnswer", 0, 12), 1);
            s.set(model::answer_key("wrongAnswer", 0, 12, 1), 1);
            s.set(model::level_key("wrongCount", 0, 12), 1);
            s.set(model::level_key("wrongAnswerInt", 0, 12), 1);
            s.set("hintDelete2AnswerCount", 1);
            s.set("HintClick", 1);
            s.set("Gift", 1);
            break;
        case Start::AllOpen:
            // 135 is one star for each of the 15 levels completed in each of the 9 parts below.
            // Level index 15 of each part stays open, so there is still something to play.
            s.set("Stars", 135);
            for (int p = 1; p < 9; ++p) s.set(model::part_key("PartOpen", p), 1);
            for (int p = 0; p < 9; ++p) {
                s.set(model::part_key("CompleteCount", p), 15);
                for (int l = 0; l < 15; ++l) s.set(model::level_key("Complete", p, l), 1), s.set(model::level_key("Star", p, l), 1);
            }
            s.set("HintClick", 1);
            break;
        case Start::NoHearts:
            s.set("Health", 0);
            s.set("Stars", 5);
            s.set("Gift", 1);
            s.set("Gift2", 1);
            break;
        case Start::NoHints:
            s.set("hintDelete2AnswerCount", 0);
            s.set("showAnswerCount", 0);
            s.set("Stars", 3);
            s.set("HintClick", 1);
            break;
    }
}

class Crawl {
public:
    // Ten seeds in a row cover each start both online and offline. Seed 7 gives 7 % 5 = 2 for the
    // start and 7 / 5 = 1, which is odd, so it begins offline; seed 12 has the same start but is
    // online.
    explicit Crawl(const Options& o) : opt_(o), rng_(o.seed) {
        result_.seed = o.seed;
        result_.start = Start(o.seed % 5);
        result_.online = (o.seed / 5) % 2 == 0;
        online_ = result_.online;
        prepare(store_, result_.start);
    }

    // A game may end early by quitting; the next one then opens on the store it left behind, as a
    // restarted app would. The event count runs on across games.
    Result go() {
        while (result_.events < opt_.events && !failed()) play_one_game();
        return result_;
    }

private:
    // Gives 0 to n - 1, and 0 without a draw when n is 1 or less. The output of mt19937 is fixed
    // by the standard while that of the library's distributions is not, hence the plain remainder.
    // Adding, removing or reordering a call changes what every later event of a seed does.
    int roll(int n) { return n <= 1 ? 0 : int(rng_() % std::uint32_t(n)); }
    bool failed() const { return result_.failure.has_value(); }

    // Records the first failure with the seed, the event number and the recent events; later calls
    // return at once. The event count in the replay command is the current one, so a replay stops
    // at the event that failed.
    void fail(const std::string& what) {
        if (failed()) return;
        std::ostringstream m;
        m << what << "\n  seed " << opt_.seed << " (" << start_name(result_.start) << ", "
          << (result_.online ? "online" : "offline") << "), event " << result_.events << " of run " << result_.runs
          << "; replay: geoquiz-crawl --events " << result_.events << " --first-seed " << opt_.seed
          << " --trace\n  last events:";
        for (auto& e : history_) m << "\n    " << e;
        result_.failure = m.str();
    }

    // Must be called before the event's input is sent, so that a failure in one of its frames
    // finds the event at the end of the history. The text also labels the slowest frame and the
    // trace lines.
    void note(std::string event) {
        std::ostringstream e;
        e << "#" << result_.events << " " << event;
        current_ = e.str();
        history_.push_back(current_);
        if (history_.size() > 20) history_.pop_front();
    }

    // Builds a game on the seed's store, plays until the budget, a failure or a quit ends it, and
    // turns a standard exception into a failure. The game is local to this call, so game_ and ads_
    // are cleared before it goes.
    void play_one_game() {
        ++result_.runs;
        app::GameConfig config{platform::Assets(opt_.assets)};
        // Uses the network state the last game ended with, not the seed's first one. Adding the
        // run number gives each game of a seed its own device seed that a replay reproduces.
        config.device = platform::DeviceOptions{online_, std::string("en"), opt_.seed + std::uint32_t(result_.runs), false};
        config.device.day = store_.day;  // one fixed date, so a replay sees the same days
        config.ad_settings = {"video-unit", "first-unit", "second-unit", "game-1"};
        config.links = {"https://sibling.invalid/store", "https://geoquiz.invalid/rate", "https://geoquiz.invalid/privacy"};
        // The adverts draw from the crawl's own generator, so they replay with the seed. The ad
        // settings must already be filled in, as the simulation is created from them here.
        app::use_simulated_ads(config, crawl_ads([this](int n) { return roll(n); }));
        app::Game game(store_, std::move(config));
        game.engine().set_canvas(platform::canvas_for_screen(opt_.screen.x, opt_.screen.y));
        game_ = &game;
        ads_ = game.simulated_ads();
        try {
            game.load();
            decor_ = dynamic_cast<menu::Decor_Controller*>(game.engine().component("Decor_Controller"));
            popups_ = dynamic_cast<popups::Popups_Controller*>(game.engine().component("Popups_Controller"));
            // The components are looked up once load() has run, and the handler is attached before
            // start(), so navigation faults during the start are caught too.
            decor_->indexOfBackButton.on_fault([this](const std::string& m) { fail(m); });
            game.start();
            note("start (" + std::string(result_.runs == 1 ? "first run" : "next run") + ")");
            while (result_.events < opt_.events && !failed() && !game.device().quit_requested()) {
                ++result_.events;
                event();
                if (opt_.trace)
                    std::cerr << current_ << " -> " << decor_->indexOfBackButton.value() << " " << screen_key()
                              << (ads_->showing() ? " (advert shown)" : "") << (popups_->closedOK ? " closedOK" : "") << "\n";
                // The draw is made only when probing is on, so a different probe_every gives a
                // seed a different course after its first event.
                if (!failed() && opt_.probe_every > 0 && roll(opt_.probe_every) == 0) probe_dead_end();
            }
        } catch (const std::exception& e) {
            fail(std::string("exception: ") + e.what());
        }
        game_ = nullptr;
        ads_ = nullptr;
    }

    platform::Engine& engine() { return game_->engine(); }

    // Names what is on show, such as "levels" alone or with " + " and a popup's name after it. The
    // same screen with and without a popup thus counts as two places for settling, screenshots and
    // untried taps.
    std::string screen_key() {
        std::string key = decor_->screen_name();
        if (int k = popups_->active_kind(); k >= 0) key += " + " + std::string(popups::popup_kind_name(k));
        if (int n = popups_->active_nested_kind(); n >= 0) key += " + nested " + std::string(popups::popup_in_popup_kind_name(n));
        return key;
    }

    // One frame of the game, timed and checked.
    bool frame() {
        // A false result means the game must not be driven further, because of a failure or a
        // quit; each caller stops its event at once. The test is repeated after the game's frame,
        // which may itself have quit or failed.
        if (failed() || game_->device().quit_requested()) return false;
        auto t0 = std::chrono::steady_clock::now();
        game_->frame();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms > result_.worst_frame_ms) result_.worst_frame_ms = ms, result_.worst_frame_event = current_;
        if (ms > opt_.stall_ms) fail("a frame took " + std::to_string(int(ms)) + " ms (limit " + std::to_string(int(opt_.stall_ms)) + ")");
        // Codes are checked only between frames, so a code that passes through within one frame is
        // not seen here.
        int code = decor_->indexOfBackButton.value();
        if (!model::is_resting_code(code) && !model::is_learning_code(code)) fail("navigation code " + std::to_string(code) + " at a frame boundary");
        if (!store_.failure.empty()) fail("store: " + store_.failure);
        // Stays set for the rest of the seed, also in later games, because the store keeps what
        // the panel added. It lifts the upper limits on hearts and stars.
        if (decor_->cheatsactive) store_.developer = true;
        if (failed() || game_->device().quit_requested()) return false;
        observe();
        return true;
    }
    bool frames(int n) {
        for (int i = 0; i < n; ++i)
            if (!frame()) return false;
        return true;
    }

    // Coverage is recorded on every frame, however briefly something shows. The costly part, a
    // screenshot and an accessibility check, runs once per key and seed, after the tests for a
    // settled view.
    void observe() {
        std::string screen = decor_->screen_name();
        result_.screens.insert(screen);
        if (int k = popups_->active_kind(); k >= 0) result_.popups.insert(popups::popup_kind_name(k));
        if (int n = popups_->active_nested_kind(); n >= 0)
            result_.popups.insert(std::string("nested ") + popups::popup_in_popup_kind_name(n));
        // Screens are looked at once settled, as a person would: the same for half a second, no advert.
        std::string key = screen_key();
        // The first frame with a new key counts as 0, so the view passes the test below on its
        // 31st frame in a row.
        stable_ = key == last_key_ ? stable_ + 1 : 0;
        last_key_ = key;
        if (screen == "transition" || ads_->showing() || stable_ < 30 || looked_at_.count(key)) return;
        // Popups grow in and shrink away under the same key: looked at only at full size.
        for (SceneObject* p : {popups_->activePopup, popups_->activePopupinPopup})
            if (p && p->canvas_scale != 1) return;
        looked_at_.insert(key);
        if (!opt_.shots.empty()) {
            std::string file;
            // Anything but letters and digits becomes a dash: "answer card" on seed 3 is saved as
            // seed3-answer-card.png. The seed in the name keeps seeds from overwriting each
            // other's pictures.
            for (char c : key) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
            auto path = opt_.shots / ("seed" + std::to_string(opt_.seed) + "-" + file + ".png");
            std::string error;
            if (platform::render_png(engine().root(), game_->assets(), path, error)) result_.shots[key] = path;
        }
        if (opt_.accessibility)
            for (auto& f : check_accessibility(engine(), game_->assets(), targets()))
                result_.accessibility.push_back({key, f.object, f.fault});
    }

    // Shown buttons a finger could press now: the press at their centre reaches them.
    std::vector<SceneObject*> targets() {
        std::vector<SceneObject*> out;
        platform::for_each_object(engine().root(), [&](SceneObject& o) {
            if (!o.button) return;
            // Recorded before the filters, so the report can set buttons that exist against those
            // that could be pressed at some time, which are recorded at the end of this callback.
            result_.tap_targets.insert(o.path());
            if (!o.button->interactive || !o.active_in_hierarchy() || o.canvas_scale == 0) return;
            Vec2 c = o.canvas_box.centre();
            const Vec2 canvas = engine().root().canvas_size();
            if (c.x < 0 || c.y < 0 || c.x > canvas.x || c.y > canvas.y) return;
            // A button covered at its centre by another is left out, since a tap there would reach
            // the other one.
            if (engine().button_at(c) == &o) out.push_back(&o), result_.possible_taps.insert(o.path());
        });
        return out;
    }

    // The press and the release fall in separate frames, so the game sees the finger down for a
    // whole frame. If the first frame fails or quits, no release is sent.
    void tap(Vec2 at) {
        engine().input().pointer_down(at);
        if (!frame()) return;
        engine().input().pointer_up(at);
        frame();
    }

    // Takes n + 2 frames: one for the press, n for the moves and one for the release. With n = 4
    // the moves stand at 25, 50, 75 and 100 percent of the way, so the finger is already at the
    // end when it lifts.
    void drag(Vec2 from, Vec2 to, int n) {
        engine().input().pointer_down(from);
        if (!frame()) return;
        for (int i = 1; i <= n; ++i) {
            engine().input().pointer_move(from + (to - from) * (float(i) / float(n)));
            if (!frame()) return;
        }
        engine().input().pointer_up(to);
        frame();
    }

    // Picks one action out of a hundred: 58 taps, 10 back keys, 10 drags, 21 waits and 1 switch of
    // the network. While an advert shows, only the back key (2 in 10) or waiting is played. One
    // event may last many frames but counts once.
    void event() {
        if (ads_->showing()) {
            // An advert covers the phone: the back key closes it, or time passes and it ends by
            // itself, one of the ways its policy rolled.
            if (roll(10) < 2) {
                note("back (closes the advert)");
                engine().input().back_key();
                frame();
            } else {
                int n = 1 + roll(30);
                note("wait " + std::to_string(n) + " frames (advert shown)");
                frames(n);
            }
            return;
        }
        int r = roll(100);
        if (r < 58) return tap_event();
        if (r < 68) {
            note("back");
            engine().input().back_key();
            frame();
            return;
        }
        if (r < 78) return drag_event();
        if (r < 99) {
            // One wait in four is long, 30 to 119 frames, which lets views settle for observe();
            // the others last 1 to 30 frames and catch the game in the middle of its animations.
            int n = roll(4) == 0 ? 30 + roll(90) : 1 + roll(30);
            note("wait " + std::to_string(n) + " frames");
            frames(n);
            return;
        }
        online_ = !online_;
        note(online_ ? "online on" : "online off");
        game_->device().set_online(online_);
        frame();
    }

    // Taps a button that can be pressed now, or a random point when there is none, so that a view
    // without buttons still gets input.
    void tap_event() {
        auto ts = targets();
        if (ts.empty()) {
            const Vec2 canvas = engine().root().canvas_size();
            Vec2 at{float(roll(int(canvas.x))), float(roll(int(canvas.y)))};
            note("tap-at " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " (nothing to tap)");
            return tap(at);
        }
        // Store crawlers try what they have not tried on this screen first.
        std::string key = screen_key();
        std::vector<SceneObject*> fresh;
        for (auto* t : ts)
            if (!tapped_[key].count(t->path())) fresh.push_back(t);
        // Four times in five the choice is among buttons not yet tapped under this key; otherwise,
        // or when none is left, it is among all of them, so repeated taps are played too. What was
        // tapped is remembered across the seed's games.
        auto& pool = !fresh.empty() && roll(5) != 0 ? fresh : ts;
        SceneObject* t = pool[roll(int(pool.size()))];
        // The path is taken and noted before the tap, which may change or remove the object.
        std::string path = t->path();
        tapped_[key].insert(path);
        note("tap " + path + " (on " + key + ")");
        tap(t->canvas_box.centre());
    }

    // Drags across the carousel or the parts list two times in three when one is shown, the
    // carousel first, and otherwise between two random points. Purely random points would seldom
    // make a clean swipe on either.
    void drag_event() {
        SceneObject* list = engine().root().find("Parts List");
        SceneObject* carousel = engine().root().find("Gameplay/Carousel");
        int n = 2 + roll(14);
        Vec2 from, to;
        std::string what;
        if (carousel && carousel->active_in_hierarchy() && roll(3) != 0) {
            Vec2 c = carousel->canvas_box.centre();
            // 150 to 499 units to either side, centred on the carousel. The end point drifts by
            // -40 to 39 units in height, as a finger does not move perfectly level.
            float dx = float(150 + roll(350)) * (roll(2) ? 1 : -1);
            from = {c.x - dx / 2, c.y};
            to = {c.x + dx / 2, c.y + float(roll(80)) - 40};
            what = "carousel";
        } else if (list && list->active_in_hierarchy() && roll(3) != 0) {
            Vec2 c = list->canvas_box.centre();
            float dy = float(100 + roll(900)) * (roll(2) ? 1 : -1);
            from = {c.x, c.y - dy / 2};
            to = {c.x + float(roll(60)) - 30, c.y + dy / 2};
            what = "parts list";
        } else {
            from = {float(roll(1080)), float(roll(1920))};
            // Values in braces are computed left to right, so x is drawn before y and a replay
            // gets the same points.
            to = {float(roll(1080)), float(roll(1920))};
            what = "anywhere";
        }
        std::ostringstream e;
        e << "drag " << int(from.x) << " " << int(from.y) << " " << int(to.x) << " " << int(to.y) << " over " << n
          << " frames (" << what << ")";
        note(e.str());
        drag(from, to, n);
    }

    // From the state reached, at most eight back presses with waits reach the title or its exit
    // prompt. Played in a forked copy of the process, so the crawl itself goes on undisturbed.
    void probe_dead_end() {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        // The copy has its own memory, so its key presses, store writes and random draws leave
        // this process as it was. Only the text sent through the pipe and the exit status come
        // back.
        pid_t pid = fork();
        if (pid < 0) {
            close(pipe_fds[0]), close(pipe_fds[1]);
            return;
        }
        if (pid == 0) {
            close(pipe_fds[0]);
            // Files are shared with the parent although memory is not, so the copy takes no
            // screenshots.
            opt_.shots.clear();
            opt_.accessibility = false;
            std::string why = walk_back();
            if (!why.empty()) (void)!write(pipe_fds[1], why.data(), why.size());
            // Leaves without running destructors or exit handlers, which belong to the parent. The
            // status tells the outcome and the pipe the reason.
            _exit(why.empty() ? 0 : 1);
        }
        // The parent's writing end must be closed, or the read below would never see the end of
        // the data. Reading also comes before waitpid(): a report larger than the pipe holds would
        // block the copy while the parent waited for its exit.
        close(pipe_fds[1]);
        std::string why;
        char buf[512];
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) why.append(buf, std::size_t(n));
        close(pipe_fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // The signal test comes first because the exit status means something only after a normal
        // exit. A status other than 0 without text means the copy was ended by something other
        // than a reported dead end.
        if (WIFSIGNALED(status)) fail("the dead-end probe crashed with signal " + std::to_string(WTERMSIG(status)));
        else if (WEXITSTATUS(status) != 0 && why.empty()) fail("the dead-end probe failed (a sanitizer report or failed check in the copy, printed above)");
        else if (WEXITSTATUS(status) != 0) result_.failure = why;  // the copy's own report, history and all
    }

    // Returns an empty string when home was reached or the game quit on the way, since leaving the
    // game is no dead end; otherwise returns the failure text. It changes options and game state
    // freely, so it must run only in the forked copy.
    std::string walk_back() {
        opt_.stall_ms = 1e9;  // the probe checks the way back, not the time
        std::string path;
        // The code for a popup over the title does not tell which popup is open, so the exit
        // prompt is confirmed by its kind. Any other popup there still has to be left.
        auto settled_home = [&] {
            int code = decor_->indexOfBackButton.value();
            return code == model::kTitle || (code == model::kTitle + model::kPopupOffset &&
                                             popups_->active_kind() == int(popups::PopupType::Exit));
        };
        auto wait_out = [&] { return frames(42); };
        // A showing advert is ended directly, so it uses up none of the eight presses.
        if (ads_->showing()) ads_->finish(platform::ads::Finish::Closed);
        if (!wait_out()) return failed() ? *result_.failure : "";
        if (popups_->active_kind() == int(popups::PopupType::Policy)) {
            if (popups_->activePopupinPopup) {  // the policy's own notice first, by its control
                popups_->ClosePopupinPopup();
                if (!wait_out()) return failed() ? *result_.failure : "";
            }
            // The policy popup is closed through its own method before the counting starts, after
            // any notice on top of it, with a wait after each so that closing can finish.
            popups_->ClosePolicy();
            if (!wait_out()) return failed() ? *result_.failure : "";
        }
        // Nine looks but only eight presses: the state is checked before the first press and after
        // each one, and the loop leaves after the ninth look. The codes and screens passed are
        // kept for the message.
        for (int press = 0; press <= 8; ++press) {
            path += " " + std::to_string(decor_->indexOfBackButton.value()) + "(" + screen_key() + ")";
            if (opt_.trace)
                std::cerr << "probe: " << path << (popups_->closedOK ? " closedOK" : "")
                          << (popups_->activePopupinPopup ? " nested:" + popups_->activePopupinPopup->name() : "")
                          << (popups_->activePopup ? " popup:" + popups_->activePopup->name() : "") << "\n";
            if (settled_home()) return "";
            if (press == 8) break;
            engine().input().back_key();
            if (!frame() || !wait_out()) return failed() ? *result_.failure : "";
        }
        std::string message = "dead end: eight back presses did not reach the title or its exit prompt; codes:" + path;
        fail(message);
        return *result_.failure;
    }

    Options opt_;
    std::mt19937 rng_;
    Result result_;
    CheckedStore store_;
    bool online_ = false;
    app::Game* game_ = nullptr;
    platform::ads::SimAds* ads_ = nullptr;
    menu::Decor_Controller* decor_ = nullptr;
    popups::Popups_Controller* popups_ = nullptr;
    std::deque<std::string> history_;
    std::string current_;
    std::map<std::string, std::set<std::string>> tapped_;
    std::set<std::string> looked_at_;
    std::string last_key_;
    int stable_ = 0;
};

}  // namespace

// Each call starts from a new Crawl with its own store and generator, so a seed's result does not
// depend on the seeds run before it.
Result run(const Options& options) { return Crawl(options).go(); }

}  // namespace crawl
