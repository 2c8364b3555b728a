// The simulated advertising services: loads, the events of a shown advert, the overlay over the
// scene, their settings, the `ads` script commands and the `ads` part of a dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/automation.h"
#include "app/sim_ads_settings.h"
#include "game_fixture.h"
#include "platform/engine/engine.h"
#include "platform/ads/sim_ads.h"
#include "support/demo_controller.h"
#include "support/run_binary.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;
using platform::ads::Finish;
using platform::ads::ShowResult;
using platform::ads::SimSettings;

namespace {

// The tests count on these times. At 60 frames a second a load takes 60 frames and an advert 300,
// so run(1.1) goes just past a load and run(5.1) just past a countdown. The policies stay unset,
// which leaves the times and fills to the fixed settings.
SimSettings quick() {
    SimSettings s;
    s.load_seconds = 1;
    s.advert_seconds = 5;
    s.secondary_retry_seconds = 60;
    return s;
}

// Anything other than Finished or Skipped is written as "Failed".
const char* result_name(ShowResult r) { return r == ShowResult::Finished ? "Finished" : r == ShowResult::Skipped ? "Skipped" : "Failed"; }

// Every callback of both services, in the order they arrive.
struct Recorder : ads::SecondaryListener {
    // One list for both services, so an expectation also fixes the order between a primary and a
    // secondary event.
    std::vector<std::string> log;
    // The handles are kept here for as long as the recorder lives. The fixture declares its
    // recorder after the services, so these go before the services whose events they are tied to.
    std::vector<Connection> connections;
    // The handlers capture the recorder's address, so it must stay where it is once it watches
    // something. The texts passed to note are string literals, which live as long as the program,
    // so keeping the bare pointer is enough.
    void watch(ads::RewardedVideo& v) {
        auto note = [this](const char* what) { return [this, what] { log.push_back(what); }; };
        connections.push_back(v.events.loaded.connect(note("loaded")));
        connections.push_back(v.events.failed_to_load.connect([this](const std::string& m) { log.push_back("failed_to_load: " + m); }));
        connections.push_back(v.events.opening.connect(note("opening")));
        connections.push_back(v.events.started.connect(note("started")));
        connections.push_back(v.events.closed.connect(note("closed")));
        // The reward's type and amount are dropped; the tests ask only whether and when the reward
        // came.
        connections.push_back(v.events.rewarded.connect([this](const std::string&, double) { log.push_back("rewarded"); }));
        connections.push_back(v.events.leaving_application.connect(note("leaving_application")));
    }
    // The name is captured by value because the argument is a temporary made from a literal and is
    // gone when the load answers. Only the two load events are connected, so the showing of an
    // interstitial leaves no entry in the log.
    void watch(ads::Interstitial& i, const std::string& name) {
        connections.push_back(i.events.loaded.connect([this, name] { log.push_back(name + " loaded"); }));
        connections.push_back(i.events.failed_to_load.connect([this, name](const std::string& m) { log.push_back(name + " failed: " + m); }));
    }
    void OnReady(const std::string& p) override { log.push_back("ready " + p); }
    void OnError(const std::string& m) override { log.push_back("error " + m); }
    void OnStart(const std::string& p) override { log.push_back("start " + p); }
    void OnFinish(const std::string& p, ShowResult r) override { log.push_back("finish " + p + " " + result_name(r)); }
    // Empties the log as it returns it, so each expectation covers what happened since the last
    // call and an unexpected extra event shows up in the next comparison.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

// The simulated services over the small demo scene (a button that counts its presses), online.
class SimAdsTest : public ::testing::Test {
protected:
    // The order matters to the setup: the controller is registered before the scene is loaded, and
    // the services are made, handed to the engine and attached before it starts. The default
    // argument lets plain tests build the fixture without settings, while the policy fixture
    // passes its own.
    explicit SimAdsTest(SimSettings s = quick()) {
        registry.add<testing_demo::Demo_Controller>("Demo_Controller");
        engine.load("scene/main.json");
        sim = ads::SimAds::create(std::move(s), ids);
        primary = sim->make_primary();
        secondary = sim->make_secondary();
        // Built from the two services above, so it is made after them. Being declared after them
        // as well, it is destroyed before them.
        advertising = std::make_unique<ads::Advertising>(ads::Advertising{*primary, *secondary, ids});
        engine.services().advertising = advertising.get();
        sim->attach(engine);
        engine.start();
        listening = secondary->listen(rec);
        rec.watch(video());
    }
    ads::RewardedVideo& video() { return primary->rewarded_video(); }
    // Rounds rather than truncates, because sums such as 0.5 - 1.0 / 60 may come out a hair below
    // the frame they mean: that one is 29 frames, and truncation could make it 28. A zero or
    // negative time runs no frame.
    void run(double seconds) {
        for (long i = 0; i < std::lround(seconds * 60); ++i) engine.frame();
    }
    // Press and release fall in separate frames, so every tap moves the clock on by two frames, a
    // thirtieth of a second. Callbacks due in the meantime arrive during it.
    void tap_at(Vec2 at) {
        engine.input().pointer_down(at);
        engine.frame();
        engine.input().pointer_up(at);
        engine.frame();
    }
    // The tap lands on whatever lies on top at the centre of the named object, not necessarily on
    // that object; the overlay test relies on this. The path must exist, as the result of find is
    // used unchecked.
    void tap(const std::string& path) { tap_at(engine.root().find(path)->canvas_box.centre()); }
    // The overlay is looked up and then asked whether it is active, so it has to be in the scene
    // even while no advert shows.
    bool overlay_shown() { return engine.root().find("Test Advert")->active_in_hierarchy(); }
    std::string counter() { return engine.root().find("Counter")->label->text; }
    // The script is named "t", which is why the runner's messages begin with "t:1: " for a fault
    // in the first line.
    int run_script(const std::string& text) {
        std::istringstream in(text);
        return runner.run(in, "t");
    }
    // A loaded rewarded video, shown, its opening frame run.
    void show_loaded_video() {
        // 1.1 seconds go just past the one-second load. Taking the log at the end throws away
        // "loaded", "opening" and "started", so the caller sees just what follows the opening.
        video().load("video-unit");
        run(1.1);
        video().show();
        engine.frame();
        rec.take();
    }

    // In order: the units of the primary's "rewarded", "interstitial" and "banner" roles, then the
    // secondary's game id. The tests name a unit either by its role or by the id given here.
    const ads::Settings ids{"video-unit", "first-unit", "second-unit", "game-7"};
    // The order of these members counts. The engine is built from the store, the assets, the
    // device and the registry, so they come first and outlive it; the runner in turn is built on
    // the engine.
    MemoryStore store;
    Assets assets{fs::path(GEOQUIZ_TEST_FIXTURES) / "demo"};
    DesktopDevice device{DeviceOptions{true, "en", 1, false}};
    ComponentRegistry registry;
    Engine engine{store, assets, device, registry};
    std::shared_ptr<ads::SimAds> sim;
    std::unique_ptr<ads::PrimaryService> primary;
    std::unique_ptr<ads::SecondaryService> secondary;
    std::unique_ptr<ads::Advertising> advertising;
    Recorder rec;
    Connection listening;
    // Counts the frames a script has run. Frames stepped by run() or tap_at() are not in it, so a
    // test can measure a script's wait exactly.
    int frames = 0;
    // The runner has no clock of its own here: it calls this to pass a frame, and the result of
    // true lets it go on.
    app::ScriptRunner runner{engine, device, [this] {
                                 engine.frame();
                                 ++frames;
                                 return true;
                             }};
};

// ---- Loads ----

TEST_F(SimAdsTest, LoadsAnswerAfterTheDelayOnlineAndFailOfflineOrWithoutFill) {
    // The rows share one rewarded video, so each pass has to leave it with nothing loaded and
    // nothing on screen.
    struct Case {
        const char* name;
        bool online, fill;
        double answered_after;  // seconds
        std::string event;
    };
    const Case cases[] = {
        {"online with fill", true, true, 1, "loaded"},
        {"online without fill", true, false, 1, "failed_to_load: no fill"},
        {"offline fails at once", false, true, 1.0 / 60, "failed_to_load: no internet connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.set_online(c.online);
        sim->set_fill(ads::Service::Primary, "rewarded", c.fill);
        rec.take();
        video().load("video-unit");
        // Stops two frames short of the answer, then runs those two. For a one-second load that is
        // 58 silent frames and the answer by the 60th. For the offline row the time is negative,
        // so no frame runs and the log is just shown to be empty right after the request.
        run(c.answered_after - 2.0 / 60);
        // The streamed front() is evaluated only if the expectation fails, and then the log has an
        // entry. The same holds for the other expectations here that print the first element of a
        // list they expect to be empty.
        EXPECT_TRUE(rec.log.empty()) << "answered early: " << rec.log.front();
        run(2.0 / 60);
        EXPECT_EQ(rec.take(), std::vector<std::string>{c.event});
        EXPECT_EQ(video().is_loaded(), c.event == "loaded");
        video().show();  // consumes what loaded, so the next case starts from nothing
        EXPECT_EQ(sim->showing(), c.event == "loaded") << "only a loaded advert shows";
        if (sim->showing()) sim->finish(Finish::Closed);
        run(0.1);
    }
    rec.take();
    device.set_online(true);
    sim->set_fill(ads::Service::Primary, "rewarded", true);
    video().load("video-unit");
    run(0.5);
    // Asked for online, but offline by the time the answer is due, so the load fails. The
    // connection at the moment of the request does not settle the result.
    device.set_online(false);  // the connection goes while the answer is on its way
    run(0.6);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"failed_to_load: no internet connection"});
}

TEST_F(SimAdsTest, InterstitialsAndPlacementsLoadByTheSameRulesAndTheSecondaryRetriesItself) {
    sim->set_fill(ads::Service::Primary, "second-unit", false);  // by unit id: the "banner" role
    sim->set_fill(ads::Service::Secondary, "display", false);
    auto first = primary->create_interstitial("first-unit");
    auto second = primary->create_interstitial("second-unit");
    rec.watch(*first, "first");
    rec.watch(*second, "second");
    first->load();
    second->load();
    secondary->initialize("game-7", false);
    run(1.1);
    // The primary's answers come in the order of the requests. The three placements fall due in
    // the same frame and answer in alphabetical order: display, rewardedVideo, video.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"first loaded", "second failed: no fill", "error display: no fill",
                                                    "ready rewardedVideo", "ready video"}));
    EXPECT_TRUE(first->is_loaded());
    EXPECT_FALSE(second->is_loaded());
    EXPECT_TRUE(secondary->is_ready("video"));
    EXPECT_FALSE(secondary->is_ready("display"));

    // A dropped object hears nothing of the load it asked for, and nothing breaks.
    auto dropped = primary->create_interstitial("first-unit");
    dropped->load();
    dropped.reset();
    run(1.1);
    EXPECT_TRUE(rec.take().empty());

    // The secondary asks again by itself once a minute, offline only once it is back.
    sim->set_fill(ads::Service::Secondary, "display", true);
    // The retry of "display" falls due within these 60 seconds, since its first load failed about
    // a second before them. It finds no connection, and the request count stays at 1.
    device.set_online(false);
    run(60);
    EXPECT_FALSE(secondary->is_ready("display"));
    EXPECT_EQ(sim->dump()["secondary"]["display"]["requests"], 1) << "no request while offline";
    device.set_online(true);
    // Long enough wherever the retry interval stands: at most 60 seconds until the next request,
    // then one second for the load. Only "display" reports, because the other placements are still
    // ready and are not asked for again.
    run(61.1);
    EXPECT_TRUE(secondary->is_ready("display"));
    EXPECT_EQ(rec.take(), std::vector<std::string>{"ready display"});
}

// The policies' questions, answered by the test: listed before the services in the fixture below,
// so they are there when the services are made.
struct Dice {
    // Every question a policy gets, in order, as "load", "fills" or "ending" and then the service
    // and role. Tests use it to show what was not asked as much as what was.
    std::vector<std::string> asked;
    // Keys are written as "primary:rewarded", the service and then the role, not the unit id
    // passed to load().
    std::map<std::string, double> load_seconds;  // by unit; others the fixed time
    bool fills = true;
    // Empty means that the advert does not end by itself and waits for the player or the test.
    std::optional<ads::Ending> ending;
};
// Bases are built in the order listed, so Dice exists before the settings refer to it. Swapping
// the two would hand SimAdsTest references into an object not yet constructed.
class SimAdsPolicyTest : protected Dice, public SimAdsTest {
protected:
    SimAdsPolicyTest() : SimAdsTest(ruled(*this)) {}
    // Static because it runs while the arguments of the SimAdsTest base are being made, before
    // that base exists. The lambdas hold a reference to the Dice, so a test can change an answer
    // at any time and the next question gets the new one.
    static SimSettings ruled(Dice& d) {
        SimSettings s = quick();
        s.policy.load_seconds = [&d](const std::string& unit) {
            d.asked.push_back("load " + unit);
            // A unit without an entry takes one second, the same as the fixed time in quick().
            return d.load_seconds.count(unit) ? d.load_seconds.at(unit) : 1.0;
        };
        s.policy.fills = [&d](const std::string& unit) {
            d.asked.push_back("fills " + unit);
            return d.fills;
        };
        s.policy.ending = [&d](const std::string& advert) {
            d.asked.push_back("ending " + advert);
            return d.ending;
        };
        return s;
    }
};

// The load time is asked when a request is made and the fill when its answer falls due. With times
// of 0.5, 1 and 2 seconds the two kinds of question separate clearly in the list.
TEST_F(SimAdsPolicyTest, LoadTimesAndFillAreAskedPerRequestAndAnswerWhereTheSwitchesAllowIt) {
    load_seconds = {{"primary:rewarded", 0.5}, {"secondary:video", 2}};
    video().load("video-unit");
    video().load("video-unit");  // joins the load under way: not asked again
    secondary->initialize("game-7", false);
    // 29 frames pass in silence and the single frame after them is the 30th, half a second after
    // the request.
    run(0.5 - 1.0 / 60);
    EXPECT_TRUE(rec.log.empty());
    engine.frame();
    EXPECT_EQ(rec.take(), std::vector<std::string>{"loaded"});
    run(0.5);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"ready display", "ready rewardedVideo"}));
    run(1);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"ready video"});
    // Four load times first, asked at the requests, then the fills as the answers fall due: the
    // video at 0.5 seconds, display and rewardedVideo at 1, and "video" at 2. The second call to
    // load() leaves no trace.
    EXPECT_EQ(asked, (std::vector<std::string>{"load primary:rewarded", "load secondary:rewardedVideo", "load secondary:video",
                                               "load secondary:display", "fills primary:rewarded", "fills secondary:display",
                                               "fills secondary:rewardedVideo", "fills secondary:video"}));

    // No fill from the policy; a unit switched off, or the device offline, is not asked.
    const struct {
        const char* name;
        bool online, switched_on;
        std::string why, asked;
    } cases[] = {
        {"policy says no", true, true, "no fill", "fills primary:interstitial"},
        {"switched off", true, false, "no fill", ""},
        {"offline", false, true, "no internet connection", ""},
    };
    // Holds for all the rows, but just the first gets as far as asking it. In the others the
    // switch or the missing connection has already decided.
    fills = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.set_online(c.online);
        sim->set_fill(ads::Service::Primary, "first-unit", c.switched_on);
        // A new object in each pass, so nothing loaded or under way carries over from the row
        // before.
        auto unit = primary->create_interstitial("first-unit");
        rec.watch(*unit, "unit");
        asked.clear();
        unit->load();
        run(1.1);
        EXPECT_EQ(rec.take(), std::vector<std::string>{"unit failed: " + c.why});
        // The load time is asked in every row, even offline, which is why the least count is 1 and
        // not 0.
        EXPECT_EQ(asked.size(), c.asked.empty() ? 1u : 2u) << "only the load time, then " << c.asked;
        if (!c.asked.empty()) EXPECT_EQ(asked.back(), c.asked);
    }
}

TEST_F(SimAdsPolicyTest, AnAdvertEndsByItselfTheWayThePolicySaysOrWaitsForThePlayer) {
    secondary->initialize("game-7", false);
    video().load("video-unit");
    run(1.1);
    rec.take();
    // The video: a visit, then it ends earned before its countdown is over.
    ending = ads::Ending{1, Finish::Earned, true};
    video().show();
    // 59 frames leave the advert up and the 60th takes it away. One more frame is run before the
    // log is read, so that the last callbacks have arrived.
    run(1 - 1.0 / 60);
    EXPECT_TRUE(overlay_shown());
    engine.frame();
    EXPECT_FALSE(overlay_shown());
    engine.frame();
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"opening", "started", "leaving_application", "rewarded", "closed"}));
    EXPECT_EQ(asked.back(), "ending primary:rewarded");

    // A placement closed early is skipped; a visit means nothing where there is no link.
    ending = ads::Ending{0.5, Finish::Closed, true};
    secondary->show("video");
    run(0.6);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"start video", "finish video Skipped"}));
    // The refill starts when the advert ends at half a second and takes a second, so the 1.6
    // seconds run since the show cover both.
    run(1);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"ready video"}) << "fills itself again";

    // No ending: it stays past its countdown until the player closes it.
    ending.reset();
    secondary->show("rewardedVideo");
    // Twice the countdown. The advert counts as watched from the fifth second on, so closing it
    // now reports Finished and not Skipped.
    run(10);
    EXPECT_TRUE(overlay_shown());
    tap("Test Advert/Close");
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"start rewardedVideo", "finish rewardedVideo Finished"}));
}

// ---- Shown adverts ----

TEST_F(SimAdsTest, RewardedVideoWatchedToTheEndFiresItsEventsInOrder) {
    video().load("video-unit");
    run(1.1);
    ASSERT_TRUE(video().is_loaded());
    video().show();
    EXPECT_TRUE(overlay_shown());
    EXPECT_FALSE(video().is_loaded()) << "a shown advert is used up";
    EXPECT_EQ(rec.log, std::vector<std::string>{"loaded"}) << "nothing is called back inside show";
    engine.frame();
    EXPECT_EQ(engine.root().find("Test Advert/Countdown/Seconds")->label->text, "5");
    // 4.9 seconds are 294 frames, 295 with the opening frame, so the countdown of 300 is still
    // running. The six frames after that take it to 301, just past the end.
    run(4.9);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"loaded", "opening", "started"}));
    run(0.1);
    EXPECT_EQ(rec.log.back(), "rewarded") << "earned at the end, while the advert still shows";
    EXPECT_TRUE(overlay_shown());
    EXPECT_EQ(engine.root().find("Test Advert/Countdown/Seconds")->label->text, "0");
    tap("Test Advert/Close");
    EXPECT_FALSE(overlay_shown());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"loaded", "opening", "started", "rewarded", "closed"}));
}

TEST_F(SimAdsTest, RewardedVideoClosedEarlyPaysNothing) {
    // Each way of ending must run at least one frame itself, because the events are read straight
    // after it. tap() already runs two, the others step the engine by hand.
    struct Case {
        const char* name;
        std::function<void()> end;
        std::vector<std::string> events;
    };
    // A rewarded video has no event of its own for failure: a failed ending is heard as "closed"
    // without a reward. Just the earned ending pays, and then the reward comes before the closing.
    const std::vector<Case> cases = {
        {"close control", [&] { tap("Test Advert/Close"); }, {"closed"}},
        {"back key", [&] { engine.input().back_key(); engine.frame(); }, {"closed"}},
        {"ends closed", [&] { sim->finish(Finish::Closed); engine.frame(); }, {"closed"}},
        {"ends failed", [&] { sim->finish(Finish::Failed); engine.frame(); }, {"closed"}},
        {"ends earned", [&] { sim->finish(Finish::Earned); engine.frame(); }, {"rewarded", "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_loaded_video();
        // Two of the five seconds, so none of the endings can earn the reward through the
        // countdown.
        run(2);
        c.end();
        EXPECT_FALSE(overlay_shown());
        EXPECT_EQ(rec.take(), c.events);
    }
}

// The secondary reports one result where the primary sends separate events: Skipped before the
// countdown is over, Finished after it, Failed when the advert breaks off or cannot be shown.
TEST_F(SimAdsTest, SecondaryReportsSkippedWhenClosedEarlyAndFinishedAtTheEnd) {
    secondary->initialize("game-7", false);
    run(1.1);
    rec.take();
    secondary->show("video");
    run(2);
    tap("Test Advert/Close");
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"start video", "finish video Skipped"}));
    EXPECT_FALSE(secondary->is_ready("video"));
    // After a show the placement is asked for again straight away, so it takes just the one-second
    // load and not the 60-second retry wait that follows a failed load.
    run(1.1);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"ready video"}) << "the placement fills itself again";

    secondary->show("rewardedVideo");
    run(5.1);
    tap("Test Advert/Close");
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"start rewardedVideo", "finish rewardedVideo Finished"}));

    secondary->show("display");
    sim->finish(Finish::Failed);
    engine.frame();
    // A show that cannot happen still answers the listener, with Failed and without a start. That
    // is why the log below has one start and two failures.
    secondary->show("display");  // used up, not ready again yet
    engine.frame();
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"start display", "finish display Failed", "finish display Failed"}));
    EXPECT_FALSE(overlay_shown());
}

TEST_F(SimAdsTest, OneAdvertAtATimeAndAnInterstitialJustCloses) {
    // All of the adverts used here are loaded first, so a refusal below comes from the screen
    // being taken and not from a missing load.
    auto unit = primary->create_interstitial("first-unit");
    unit->load();
    video().load("video-unit");
    secondary->initialize("game-7", false);
    run(1.1);
    rec.take();
    unit->show();
    // The object that asked for the show is destroyed while its advert is up. The simulation has
    // to keep what the overlay needs by itself, as the unit text below shows.
    unit = primary->create_interstitial("first-unit");  // the game drops a shown unit at once
    // The two services refuse differently. The primary says nothing and keeps its loaded video;
    // the secondary reports Failed to its listener.
    video().show();
    secondary->show("video");
    EXPECT_TRUE(video().is_loaded()) << "refused while another advert shows";
    engine.frame();
    EXPECT_EQ(rec.take(), std::vector<std::string>{"finish video Failed"});
    // The two escapes are the UTF-8 bytes of a middle dot. The space after them ends the second
    // escape; a hexadecimal digit directly behind it would be read as part of it.
    EXPECT_EQ(engine.root().find("Test Advert/Unit")->label->text, "Interstitial \xc2\xb7 unit first-unit");
    EXPECT_FALSE(engine.root().find("Test Advert/Visit")->active_in_hierarchy());
    tap("Test Advert/Close");
    EXPECT_FALSE(overlay_shown());
    EXPECT_TRUE(rec.take().empty()) << "an interstitial's end calls nobody";
    // Refused shows are not listed. The braces make a JSON array with one string in it, not a
    // plain string.
    EXPECT_EQ(sim->dump()["shown"], (nlohmann::json{"primary:interstitial"}));
}

TEST_F(SimAdsTest, OverlayTakesEveryTapAndTheAdvertiserLinkLeavesTheApplication) {
    // Shows first that a tap does reach the button, so the unchanged count later can be put down
    // to the overlay.
    tap("Pulse Button");
    ASSERT_EQ(counter(), "Pulses: 1");
    show_loaded_video();
    EXPECT_EQ(engine.hit_test(engine.root().find("Pulse Button")->canvas_box.centre())->path(), "Test Advert");
    tap("Pulse Button");
    EXPECT_EQ(counter(), "Pulses: 1") << "the button under the advert was pressed";
    EXPECT_TRUE(overlay_shown());

    // A press that began on the button before the advert came up does not press it either.
    sim->finish(Finish::Closed);
    video().load("video-unit");
    run(1.1);
    Vec2 at = engine.root().find("Pulse Button")->canvas_box.centre();
    // The press is delivered to the button in this frame. The advert comes up before the release,
    // which then lands on the overlay at the same point, so the press is never completed.
    engine.input().pointer_down(at);
    engine.frame();
    video().show();
    engine.input().pointer_up(at);
    engine.frame();
    EXPECT_EQ(counter(), "Pulses: 1");

    rec.take();
    tap("Test Advert/Visit");
    EXPECT_EQ(rec.take(), std::vector<std::string>{"leaving_application"});
    EXPECT_TRUE(overlay_shown()) << "the advert is still there on coming back";
    // A press that goes down on the close control and lifts elsewhere closes nothing.
    engine.input().pointer_down(engine.root().find("Test Advert/Close")->canvas_box.centre());
    engine.frame();
    // The release lies outside the close control. A control needs both halves of the tap, so the
    // advert stays.
    engine.input().pointer_up({540, 1000});
    engine.frame();
    EXPECT_TRUE(overlay_shown());
}

// ---- Over the real game ----

TEST(SimAdsInGame, TheAdvertTakesTheBackKeyAndTheGameIsPaidThroughIt) {
    MemoryStore store;
    store.set("Policy", 1);
    testing_game::Game g(store, quick());
    g.device().set_online(true);
    // The real game asks for its adverts by itself, so one load time is enough for nothing to be
    // left in the not-loaded list.
    g.run(1.1);
    auto& sim = g.sim_ads();
    ASSERT_TRUE(sim.not_loaded().empty()) << sim.not_loaded().front();
    const int hearts = g.gameplay().healthPoint;
    g.gameplay().GiftAD();
    g.run(0.5);
    ASSERT_TRUE(sim.showing());
    // The first round ends the advert early with the back key. The key must stop at the overlay;
    // if it went on to the game, the exit popup would open under it.
    g.back();
    EXPECT_FALSE(sim.showing()) << "the back key closes the advert";
    g.run(0.5);
    EXPECT_FALSE(g.find("Popups/Exit").active_in_hierarchy()) << "and the game never saw it";
    EXPECT_EQ(g.gameplay().healthPoint, hearts) << "closed early, nothing paid";

    // Time for the game to have the rewarded video loaded again after the first was used up.
    g.run(1.1);
    g.gameplay().GiftAD();
    g.run(5.1);
    g.tap("Test Advert/Close");
    g.run(0.5);
    EXPECT_EQ(g.gameplay().healthPoint, hearts + 3);
    // Both shows are listed, the unpaid one too. Two plain strings in braces make an array, while
    // a nested pair of a string and a value, as in the dump test, makes an object member.
    EXPECT_EQ(sim.dump()["shown"], (nlohmann::json{"primary:rewarded", "primary:rewarded"}));
    // With no advert up the same key opens the exit popup, which proves that its absence above was
    // the overlay's doing.
    g.back();
    g.run(0.5);
    EXPECT_TRUE(g.find("Popups/Exit").active_in_hierarchy());
}

TEST(SimAdsInGame, TheAdvertCoversTheGameInItsLanguageAndHoldsItsMusic) {
    struct Case {
        const char* lang;
        const char* badge;
        const char* close;
        const char* count_unit;
    } cases[] = {{"en", "TEST ADVERT", "Close", "seconds left"},
                 {"ru", "ТЕСТОВАЯ РЕКЛАМА", "Закрыть", "сек. осталось"},
                 {"pt", "ANÚNCIO DE TESTE", "Fechar", "segundos restantes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        MemoryStore store;
        store.set("Policy", 1);
        testing_game::Game g(store, quick(), c.lang);
        g.device().set_online(true);
        g.run(1.1);
        platform::AudioSource& music = *g.find("Music").audio;
        ASSERT_TRUE(music.playing);
        // The serial is noted before any advert, so a restart of the music at any of the three
        // shows would be noticed. The playing flag alone could not tell a resumed track from a
        // restarted one.
        const auto serial = music.start_serial;
        // Pointers to member functions of one type, so the three kinds of advert go through the
        // same steps. The parentheses in the call below are needed because a call binds tighter
        // than ".*".
        for (auto show : {&gameplay::Gameplay_Controller::PrimaryReward, &gameplay::Gameplay_Controller::PrimaryInterstitial,
                          &gameplay::Gameplay_Controller::SecondaryInterstitial}) {
            (g.gameplay().*show)();
            g.run(0.5);
            ASSERT_TRUE(g.sim_ads().showing());
            const SceneObject& advert = g.find("Test Advert");
            EXPECT_EQ(advert.image->color.a, 1) << "nothing of the game shows through";
            // Children are in drawing order, so the last child of the root lies over the others.
            // The addresses are compared, which shows that it is this very object.
            EXPECT_EQ(&advert, g.engine().root().children().back().get()) << "over everything";
            EXPECT_EQ(g.find("Test Advert/Badge/Text").label->text, c.badge);
            EXPECT_EQ(g.find("Test Advert/Close/Text").label->text, c.close);
            EXPECT_EQ(g.find("Test Advert/Countdown/Unit").label->text, c.count_unit);
            EXPECT_TRUE(music.paused) << "the advert has the sound";
            g.tap("Test Advert/Close");
            g.run(0.5);
            EXPECT_FALSE(g.sim_ads().showing());
            EXPECT_FALSE(music.paused) << "and gives it back";
            EXPECT_TRUE(music.playing);
            EXPECT_EQ(music.start_serial, serial) << "the music goes on where it was, not from its start";
            // Without this wait the next advert might still be loading and the show would be
            // refused.
            g.run(1.1);  // the next adverts load
        }
    }
}

TEST(SimAdsInGame, MusicSwitchedOffStaysOffAfterAnAdvert) {
    MemoryStore store;
    store.set("Policy", 1);
    // The advert pauses the music and lets it go on afterwards. With music switched off there is
    // nothing to resume, so the source must end up neither playing nor left paused.
    store.set("NoMusic", 1);
    testing_game::Game g(store, quick());
    g.device().set_online(true);
    g.run(1.1);
    platform::AudioSource& music = *g.find("Music").audio;
    ASSERT_FALSE(music.playing);
    g.gameplay().PrimaryReward();
    g.run(0.5);
    g.back();
    g.run(0.5);
    EXPECT_FALSE(music.playing);
    EXPECT_FALSE(music.paused);
}

// ---- Settings ----

TEST(SimAdsSettings, ReadFromTheSettingsDocument) {
    std::vector<std::string> problems;
    SimSettings s = app::parse_sim_ads_settings(R"({"simulatedAds": {"loadSeconds": 0.5, "advertSeconds": 8,
        "secondaryRetrySeconds": 20, "fill": {"primary": {"banner": false}, "secondary": {"video": true}}}})",
                                                problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(s.load_seconds, 0.5);
    EXPECT_EQ(s.advert_seconds, 8);
    EXPECT_EQ(s.secondary_retry_seconds, 20);
    // The fills are flattened to "service:unit" keys, and the map holds just the units that the
    // document names.
    EXPECT_EQ(s.fill, (std::map<std::string, bool>{{"primary:banner", false}, {"secondary:video", true}}));

    struct Case {
        const char* text;
        const char* problem;  // empty: none
    };
    const Case cases[] = {
        {R"({"advertising": {}})", ""},
        {R"({"simulatedAds": 3})", "simulatedAds is not an object"},
        {R"({"simulatedAds": {"loadSeconds": -1}})", "simulatedAds.loadSeconds is not a number of seconds from 0 to 3600"},
        {R"({"simulatedAds": {"advertSeconds": "5"}})", "simulatedAds.advertSeconds is not a number of seconds from 0 to 3600"},
        {R"({"simulatedAds": {"loadDelay": 1}})", "simulatedAds.loadDelay is not a setting"},
        {R"({"simulatedAds": {"fill": {"tertiary": {}}}})", "simulatedAds.fill.tertiary is not a service's units (primary or secondary)"},
        {R"({"simulatedAds": {"fill": {"primary": {"rewarded": 1}}}})", "simulatedAds.fill.primary.rewarded is not true or false"},
        {R"({"simulatedAds": )", ""},  // the advertising settings reader reports it
    };
    // The same list is used for all rows and cleared before each, since the parser adds to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        problems.clear();
        SimSettings d = app::parse_sim_ads_settings(c.text, problems);
        EXPECT_EQ(d.load_seconds, SimSettings{}.load_seconds) << "a fault keeps the default";
        if (*c.problem == 0) {
            EXPECT_TRUE(problems.empty());
        } else {
            ASSERT_EQ(problems.size(), 1u);
            // Looks for the expected text inside the problem, so the reader may put something in
            // front of it. The count before it shows that one fault gives one problem.
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
    // Reads the settings from the source assets, so a misspelled key or a bad value in the shipped
    // document fails here.
    auto text = Assets(GEOQUIZ_SOURCE_ASSETS).read_file("settings.json");
    ASSERT_TRUE(text);
    problems.clear();
    app::parse_sim_ads_settings(*text, problems);
    EXPECT_TRUE(problems.empty()) << "the shipped settings: " << problems.front();
}

// ---- Scripts ----

TEST_F(SimAdsTest, ScriptCommandsFillFinishAndWaitForLoads) {
    // The temporary object is destroyed at the end of the statement with its load still pending.
    // The wait below must not hang on that request, though the same unit is asked for again by
    // another object.
    primary->create_interstitial("first-unit")->load();  // dropped at once: its unit has nothing coming
    auto first = primary->create_interstitial("first-unit");
    auto second = primary->create_interstitial("second-unit");
    first->load();
    second->load();
    video().load("video-unit");
    secondary->initialize("game-7", false);
    // The wait ends when no load is still coming, not when everything is loaded: the banner and
    // "display" have no fill, and the script still succeeds. The fills are switched off after the
    // loads were asked for and count all the same, as the fill is looked at when the answer falls
    // due.
    ASSERT_EQ(run_script("ads fill primary banner off\nads fill secondary display off\nads wait-loaded"), app::kExitOk) << runner.message();
    EXPECT_EQ(frames, 60) << "until the last load, one second";
    EXPECT_FALSE(second->is_loaded());

    frames = 0;
    video().show();
    // The short wait at the end gives the callbacks a frame to arrive before the log is read.
    ASSERT_EQ(run_script("wait 1\nexpect-visible \"Test Advert\"\nads finish earned\nwait 0.02"), app::kExitOk) << runner.message();
    EXPECT_FALSE(overlay_shown());
    EXPECT_EQ(rec.log.back(), "closed");
    EXPECT_EQ(rec.log[rec.log.size() - 2], "rewarded");
    secondary->show("video");
    ASSERT_EQ(run_script("ads finish skipped\nwait 0.02"), app::kExitOk) << runner.message();
    EXPECT_EQ(rec.log.back(), "finish video Skipped");

    // The rewarded video and "video" are used up and not asked for again: the wait names them.
    frames = 0;
    EXPECT_EQ(run_script("ads wait-loaded 2"), app::kExitScript);
    EXPECT_EQ(frames, 120);
    // Just the rewarded video is named. The "video" placement fills itself again within the two
    // seconds, and the units without fill are not waited for.
    EXPECT_EQ(runner.message(), "t:1: ads wait-loaded: still not loaded after 2 s: primary:rewarded (none)");
    device.set_online(false);
    // Fails at once for want of a connection, so its state is "none" again. The message then adds
    // that the device is offline, which tells a script's writer why waiting longer would not help.
    video().load("video-unit");
    EXPECT_EQ(run_script("ads wait-loaded 1"), app::kExitScript);
    EXPECT_EQ(runner.message(),
              "t:1: ads wait-loaded: still not loaded after 1 s: primary:rewarded (none) (the device is offline)");

    struct Case {
        const char* line;
        const char* message;
    };
    // Each line is a script of its own. "ads finish earned" is well formed and fails only because
    // no advert is up, so the rows must run with the screen free; 1e300 is a valid number and
    // fails by its range.
    const Case bad[] = {
        {"ads", "ads needs fill SERVICE UNIT on|off, finish earned|closed|skipped|failed or wait-loaded [SECONDS]"},
        {"ads jump", "ads needs fill SERVICE UNIT on|off, finish earned|closed|skipped|failed or wait-loaded [SECONDS]"},
        {"ads fill tertiary video on", "ads fill needs SERVICE UNIT on|off (SERVICE primary or secondary)"},
        {"ads fill primary rewarded maybe", "ads fill needs SERVICE UNIT on|off (SERVICE primary or secondary)"},
        {"ads fill primary third-unit off", "ads fill: the primary service has no unit third-unit"},
        {"ads fill secondary banner off", "ads fill: the secondary service has no placement banner"},
        {"ads finish", "ads finish needs earned, closed, skipped or failed"},
        {"ads finish later", "ads finish needs earned, closed, skipped or failed"},
        {"ads finish earned", "ads finish: no advert on screen"},
        {"ads wait-loaded soon", "ads wait-loaded needs nothing or SECONDS from 0 to 3600"},
        {"ads wait-loaded -1", "ads wait-loaded needs nothing or SECONDS from 0 to 3600"},
        {"ads wait-loaded 1e300", "ads wait-loaded needs nothing or SECONDS from 0 to 3600"},
        {"ads wait-loaded 1 2", "ads wait-loaded needs nothing or SECONDS from 0 to 3600"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run_script(c.line), app::kExitScript);
        EXPECT_EQ(runner.message(), std::string("t:1: ") + c.message);
    }
}

TEST_F(SimAdsTest, DumpShowsStatesRequestsAndWhatWasShown) {
    video().load("video-unit");
    video().load("video-unit");  // joins the load under way, but counts
    auto first = primary->create_interstitial("first-unit");
    first->load();
    // Switched off after the request and before its answer, so the load that is under way ends
    // without an advert: state "none" with one request counted.
    sim->set_fill(ads::Service::Primary, "interstitial", false);
    secondary->initialize("game-7", false);
    engine.frame();
    // One frame after the requests nothing has been answered yet, so the rewarded video shows
    // "loading" with both calls counted, and the banner, which nobody asked for, shows "none" with
    // 0.
    nlohmann::json d = runner.dump()["ads"];
    EXPECT_EQ(d["primary"]["rewarded"], (nlohmann::json{{"state", "loading"}, {"requests", 2}, {"fill", true}, {"unit", "video-unit"}}));
    EXPECT_EQ(d["primary"]["banner"], (nlohmann::json{{"state", "none"}, {"requests", 0}, {"fill", true}, {"unit", "second-unit"}}));
    EXPECT_EQ(d["secondaryGameId"], "game-7");
    run(1.1);
    video().show();
    secondary->show("display");  // refused: one advert at a time
    d = runner.dump()["ads"];
    EXPECT_EQ(d["primary"]["rewarded"]["state"], "showing");
    EXPECT_EQ(d["primary"]["interstitial"]["state"], "none") << "no fill";
    EXPECT_EQ(d["primary"]["interstitial"]["requests"], 1);
    EXPECT_EQ(d["secondary"]["video"]["state"], "loaded");
    // No frame has run since show(), so the countdown still stands at its full five seconds.
    EXPECT_EQ(d["onScreen"], (nlohmann::json{{"advert", "primary:rewarded"}, {"secondsLeft", 5.0}, {"watched", false}}));
    // Ending an advert frees the screen at once: the secondary can show in the same frame, with no
    // engine step in between.
    sim->finish(Finish::Closed);
    secondary->show("video");
    sim->finish(Finish::Earned);
    d = runner.dump()["ads"];
    EXPECT_EQ(d["shown"], (nlohmann::json{"primary:rewarded", "secondary:video"}));
    EXPECT_EQ(d["secondary"]["video"]["state"], "loading") << "asked for again after its show";
    // One request from initialize() and one made by the service itself when its advert ended.
    EXPECT_EQ(d["secondary"]["video"]["requests"], 2);
    EXPECT_TRUE(d["onScreen"].is_null());
}

// ---- The game binary ----

TEST(SimAdsBinary, TheDesktopGameShowsSimulatedAdvertsThatScriptsDrive) {
    // Script, saved data, screenshot and dump all go into one scratch directory. The saved data
    // starts out empty, so the game is in its first session and the script has to accept the
    // policy before anything else.
    test_support::ScratchDir dir("simads");
    fs::path script = dir.write("ads.txt",
                                "wait 0.5\n"
                                "tap \"Popups/Policy/Panel/OK Button\"\n"
                                "ads wait-loaded\n"
                                "call Gameplay_Controller.GiftAD\n"
                                "wait 1\n"
                                "expect-visible \"Test Advert\"\n"
                                "screenshot " + (dir / "advert.png").string() + "\n"
                                "ads finish earned\n"
                                "wait 0.5\n"
                                "expect-hidden \"Test Advert\"\n"
                                "dump " + (dir / "d.json").string() + "\n");
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", script.string(), "--data-dir", (dir / "data").string(),
                                                   "--seed", "1", "--online", "--lang", "en"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // file_size throws if the file is missing, so a screenshot that was never written fails the
    // test as well.
    EXPECT_TRUE(fs::file_size(dir / "advert.png") > 0);
    auto d = nlohmann::json::parse(test_support::read_text(dir / "d.json"));
    EXPECT_EQ(d["ads"]["shown"], (nlohmann::json{"primary:rewarded"}));
    EXPECT_EQ(d["ads"]["primary"]["interstitial"]["unit"], "desktop-interstitial") << "the roles come from settings.json";
    // Five hearts at the start of a new game and three from the gift.
    EXPECT_EQ(d["game"]["healthPoint"], 8) << "the gift of three hearts was paid";
}

}  // namespace
