// The crawler: plays random events against the real game, in process and headless, the way a
// phone store's pre-launch check explores an upload, and checks the game after every frame.
// A seed fixes everything it does, so a failure replays exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/geometry.h"

namespace crawl {

// The store a seed starts from.
enum class Start { Fresh, MidGame, AllOpen, NoHearts, NoHints };
const char* start_name(Start s);

struct Options {
    std::uint32_t seed = 1;
    int events = 1000;
    double stall_ms = 50;                   // a frame of the game's own work longer than this is a fault
    std::filesystem::path assets;           // the game's data folder
    std::filesystem::path shots;            // one screenshot per screen and popup reached; empty: none
    bool accessibility = false;             // check targets and contrast on each screen first reached
    int probe_every = 25;                   // events between dead-end probes, on average
    bool trace = false;                     // print each event and the state after it on stderr
    platform::Vec2 screen{platform::kCanvasWidth, platform::kCanvasHeight};  // its shape sets the canvas
};

struct AccessibilityFault {
    std::string where;   // the screen key
    std::string object;  // its path
    std::string fault;
};

struct Result {
    std::uint32_t seed = 0;
    Start start = Start::Fresh;
    bool online = false;
    int events = 0;  // events played
    int runs = 0;    // games started (a quit by the game starts the next)
    std::optional<std::string> failure;  // what failed, the event and the events before it
    double worst_frame_ms = 0;
    std::string worst_frame_event;
    std::set<std::string> screens, popups;            // reached
    std::set<std::string> tap_targets, possible_taps;   // every button of the scene; those shown and uncovered at some point
    std::map<std::string, std::filesystem::path> shots;  // screen key -> screenshot
    std::vector<AccessibilityFault> accessibility;
};

// Plays one seed: the start store and online state follow from it.
Result run(const Options& options);

// The report over several seeds: coverage, taps never possible, accessibility, failures.
std::string report(const std::vector<Result>& results);
// An HTML page of the screenshots, one per screen key, written beside them.
void write_contact_sheet(const std::vector<Result>& results, const std::filesystem::path& file);

// Every popup kind and screen the game has, for the coverage report.
const std::vector<std::string>& all_screens();
const std::vector<std::string>& all_popups();

// True when the store key belongs to a documented family (docs/architecture.md).
bool known_key(const std::string& key);

}  // namespace crawl
