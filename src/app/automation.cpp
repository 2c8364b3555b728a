// Script commands: taps, drags, waits, calls, screenshots, dumps and expectations.
#include "app/automation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "app/ads_commands.h"
#include "app/decimal.h"
#include "app/options.h"
#include "learning/deck.h"
#include "learning/schedule.h"
#include "platform/engine/backend.h"

namespace app {

using platform::SceneObject;
using platform::Vec2;

// Splits script lines into words and plays them as commands on the running game. run() and
// run_interactive() hand the words to line(), which finds the first one in Commands::kTable,
// checks the word count and calls the handler. Handlers act on the engine or the device, and game
// time passes through frames(), which calls the step callback once per frame. A failing handler
// returns a nonzero exit code and leaves the reason in message_. Once ended_ is set, by quit, by a
// step that returns false or by a quit request, no further line is read.
std::vector<std::string> split_words(const std::string& line, std::string& error) {
    std::vector<std::string> out;
    std::string cur;
    bool in_word = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A backslash is special only inside quotes, where it takes the next character as it
        // stands: "a\"b" in a script becomes a"b. Outside quotes it is an ordinary character.
        if (quoted) {
            if (c == '\\' && i + 1 < line.size()) cur += line[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == '"') {
            // Setting in_word here makes "" a word of its own, though it is empty. A quote may
            // also open in the middle of a word: Answer" 1" is the single word Answer 1.
            quoted = in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (in_word) out.push_back(cur), cur.clear(), in_word = false;
        } else {
            cur += c;
            in_word = true;
        }
    }
    // The words read so far are returned even then, so callers look at the error before they use
    // them.
    if (quoted) error = "unclosed quote";
    if (in_word) out.push_back(cur);
    return out;
}

namespace {
// Bounds on what scripts may give, so every number converts to a frame count, a float or an int.
constexpr double kMaxSeconds = 3600;
constexpr double kMaxCoordinate = 1e6;  // canvas units; the canvas is 1080 x 1920 on a 9:16 screen
constexpr double kMaxFingers = 100;
constexpr double kMaxDays = 36500;  // a hundred years keeps every day number far inside an int

// from_chars also reads "inf" and "nan", which the range checks and frame counts could not work
// with; isfinite turns them away.
bool number(const std::string& s, double& v) { return parse_decimal(s, v) && std::isfinite(v); }
bool number_in(const std::string& s, double lo, double hi, double& v) { return number(s, v) && v >= lo && v <= hi; }
// Goes by value, not spelling: "3", "3.0" and "1e2" pass, "2.5" does not.
bool whole_number_in(const std::string& s, double lo, double hi, double& v) {
    return number_in(s, lo, hi, v) && v == std::floor(v);
}
// Puts one blank between words, so a path with single blanks needs no quotes in a script. Longer
// runs of blanks survive only inside quotes. Nothing from `from` on gives an empty string.
std::string join(const std::vector<std::string>& w, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < w.size(); ++i) s += (i > from ? " " : "") + w[i];
    return s;
}
}  // namespace

ScriptRunner::ScriptRunner(platform::Engine& engine, platform::DesktopDevice& device, std::function<bool()> step,
                           std::function<std::vector<std::string>()> sounds)
    : engine_(engine), device_(device), step_(std::move(step)), sounds_(std::move(sounds)) {}

// Rounds to the nearest whole frame, so less than half a frame runs none. The quit request is
// looked at after each step, and ended_ is never set back, so later calls run nothing and return
// false.
bool ScriptRunner::frames(double seconds) {
    long n = std::lround(seconds / platform::Engine::kFrameSeconds);
    for (long i = 0; i < n && !ended_; ++i)
        if (!step_() || device_.quit_requested()) ended_ = true;
    return !ended_;
}

void ScriptRunner::tap_at(Vec2 at) {
    // One frame with the finger down, one after it lifts, as a real tap arrives.
    engine_.input().pointer_down(at);
    // When the run ends in this frame the finger stays down, as no later frame would see it lift.
    if (!frames(platform::Engine::kFrameSeconds)) return;
    engine_.input().pointer_up(at);
    frames(platform::Engine::kFrameSeconds);
}

SceneObject* ScriptRunner::find(const std::string& path) { return engine_.root().find(path); }

// Builds the picture of the game that scripts and tests read, without running a frame. "sounds"
// and "ads" are left out when there is nothing to ask for them, while "window" is then null.
nlohmann::json ScriptRunner::dump() const {
    nlohmann::json d;
    d["store"] = nlohmann::json::object();
    for (auto& [k, v] : engine_.services().store.all()) d["store"][k] = v;
    d["visible"] = nlohmann::json::array();
    d["texts"] = nlohmann::json::object();
    d["boxes"] = nlohmann::json::object();
    platform::for_each_object(engine_.root(), [&](const SceneObject& o) {
        // The root is skipped because it has no parent. An object under an inactive one is skipped
        // too, as active_in_hierarchy() speaks for the whole chain above it.
        if (o.parent() == nullptr || !o.active_in_hierarchy()) return;
        d["visible"].push_back(o.path());
        if (o.label) d["texts"][o.path()] = o.label->text;
        // What is on screen: the laid-out box less what its scroll views and the canvas cut off.
        platform::Box b = o.canvas_box.intersect(o.canvas_clip);
        // Two corners, not a corner and a size: a box at 100, 200 that is 50 wide and 20 high is
        // written as [100, 200, 150, 220].
        d["boxes"][o.path()] = {b.x, b.y, b.x + b.w, b.y + b.h};
    });
    d["game"] = nlohmann::json::object();
    for (auto& c : engine_.components()) c->dump(d["game"]);
    if (sounds_) d["sounds"] = sounds_();
    d["opened_urls"] = device_.opened_urls();
    d["window"] = window_ ? window_() : nlohmann::json();
    const platform::Vec2 canvas = engine_.root().canvas_size();
    const platform::Insets safe = engine_.root().safe_insets();
    d["screen"] = {{"canvas", {canvas.x, canvas.y}}, {"safe", {safe.left, safe.top, safe.right, safe.bottom}}};
    d["time"] = engine_.now();
    if (auto ads = ads_dump(engine_); !ads.is_null()) d["ads"] = ads;
    d["review"] = review_dump();
    return d;
}

nlohmann::json ScriptRunner::review_dump() const {
    const auto& store = engine_.services().store;
    // One day number serves both the "today" shown and the review entry, so the two agree within a
    // dump.
    const int today = device_.local_day();
    nlohmann::json r;
    r["today"] = today;
    r["cards"] = nlohmann::json::array();
    for (const learning::Card& c : learning::cards(store))
        r["cards"].push_back({{"part", c.part}, {"level", c.level}, {"box", c.box}, {"interval", learning::interval(c.box)},
                              {"due", c.due}, {"waiting", c.waiting}});
    const learning::ReviewEntry entry = learning::review_entry(store, today);
    r["due"] = entry.due;
    r["nextDue"] = entry.next_day ? nlohmann::json(*entry.next_day) : nlohmann::json();
    return r;
}

// The script commands: each names the count of words it takes after its name and the usage it fails
// with when the count is wrong (or, for most, when a word is not what it needs).
struct ScriptRunner::Command {
    using Words = std::vector<std::string>;
    const char* name;
    // Counted without the command's own name. line() checks them before it calls the handler, so a
    // handler may read w[1] up to w[min_args] without looking at the size.
    std::size_t min_args, max_args;
    const char* usage;
    int (*run)(ScriptRunner& r, const Command& c, const Words& w);
};

namespace {
constexpr std::size_t kRest = std::numeric_limits<std::size_t>::max();  // the rest of the line
}

// Nested in ScriptRunner so that the handlers can reach its private members. They are static,
// which lets kTable hold them as plain function pointers.
struct ScriptRunner::Commands {
    using Words = Command::Words;

    static int usage(ScriptRunner& r, const Command& c) { return r.bad(c.usage); }

    // Taps the centre of the object's box, but first makes sure that a real finger there would
    // reach it. A missing, hidden or covered object fails the command before any input is sent.
    static int tap(ScriptRunner& r, const Command&, const Words& w) {
        std::string path = join(w, 1);
        SceneObject* o = r.find(path);
        if (!o) return r.bad("no object " + path);
        if (!o->active_in_hierarchy() || o->canvas_scale == 0) return r.bad(path + " is hidden");
        Vec2 at = o->canvas_box.centre();
        SceneObject* hit = r.engine_.hit_test(at);
        bool ours = false;
        // The hit may be a child, such as the label on a button, so its parents are walked up
        // until the wanted object turns up. With no hit at all the loop does not run and the tap
        // is refused.
        for (SceneObject* h = hit; h; h = h->parent()) ours = ours || h == o;
        if (!ours) return r.bad(path + " is covered by " + (hit ? hit->path() : std::string("nothing that takes taps")));
        r.tap_at(at);
        return kExitOk;
    }

    // Unlike tap, this does not ask what lies at the point, so a tap on empty canvas succeeds as
    // well.
    static int tap_at(ScriptRunner& r, const Command& c, const Words& w) {
        double x, y;
        if (!number(w[1], x) || !number(w[2], y)) return usage(r, c);
        if (std::abs(x) > kMaxCoordinate || std::abs(y) > kMaxCoordinate) return r.bad("tap-at: X Y out of range");
        r.tap_at({float(x), float(y)});
        return kExitOk;
    }

    static int drag(ScriptRunner& r, const Command& c, const Words& w) {
        double v[5];
        for (int i = 0; i < 5; ++i)
            if (!number(w[i + 1], v[i])) return usage(r, c);
        for (int i = 0; i < 4; ++i)
            if (std::abs(v[i]) > kMaxCoordinate) return r.bad("drag: X1 Y1 X2 Y2 out of range");
        if (v[4] < 0 || v[4] > kMaxSeconds) return r.bad("drag: SECONDS out of range");
        // At least one move, so a drag of 0 SECONDS still travels to its end, in a single frame.
        long n = std::max(1L, std::lround(v[4] / platform::Engine::kFrameSeconds));
        auto& input = r.engine_.input();
        input.pointer_down({float(v[0]), float(v[1])});
        // A run that ends in the middle of a drag is no script error: the handler reports success,
        // and the reading loop stops by itself on ended_.
        if (!r.frames(platform::Engine::kFrameSeconds)) return kExitOk;
        for (long i = 1; i <= n; ++i) {
            // Starts at i = 1 because the press already stood at the start point. From X 100 to
            // 500 with n = 4 the moves go to 200, 300, 400 and 500, so the finger lifts where the
            // last move left it.
            float t = float(i) / float(n);
            input.pointer_move({float(v[0] + (v[2] - v[0]) * t), float(v[1] + (v[3] - v[1]) * t)});
            if (!r.frames(platform::Engine::kFrameSeconds)) return kExitOk;
        }
        input.pointer_up({float(v[2]), float(v[3])});
        r.frames(platform::Engine::kFrameSeconds);
        return kExitOk;
    }

    static int fingers(ScriptRunner& r, const Command& c, const Words& w) {
        double n;
        if (!whole_number_in(w[1], 0, kMaxFingers, n)) return usage(r, c);
        r.engine_.input().set_touch_count(int(n));
        return kExitOk;
    }

    static int back(ScriptRunner& r, const Command&, const Words&) {
        r.engine_.input().back_key();
        r.frames(platform::Engine::kFrameSeconds);
        return kExitOk;
    }

    static int wait(ScriptRunner& r, const Command& c, const Words& w) {
        double s;
        if (!number(w[1], s) || s < 0) return usage(r, c);
        if (s > kMaxSeconds) return r.bad("wait: at most 3600 SECONDS");
        r.wait(s);
        return kExitOk;
    }

    // Splits at the first dot, so later dots belong to the operation's name. Binding comes before
    // invoking, and any fault found there returns before the operation runs.
    static int call(ScriptRunner& r, const Command&, const Words& w) {
        auto dot = w[1].find('.');
        if (dot == std::string::npos) return r.bad("call needs COMPONENT.OPERATION");
        platform::Component* c = r.engine_.component(w[1].substr(0, dot));
        if (!c) return r.bad("no component " + w[1].substr(0, dot));
        platform::CallArgument argument;
        if (w.size() == 3) {
            argument.given = true;
            argument.text = w[2];
            double n;
            // The text is kept either way; the integer is added only when the word is a whole
            // number within int. "5" gives both, "5.5" and "abc" give text alone, and bind_call
            // judges which one fits. A double holds each int exactly, so the conversion loses
            // nothing.
            if (whole_number_in(w[2], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n))
                argument.integer = std::int64_t(n);
        }
        platform::Binding b;
        b.component = c->type_name();
        switch (platform::bind_call(r.engine_.registry(), *c, w[1].substr(dot + 1), argument, b)) {
            case platform::BindFault::None: break;
            case platform::BindFault::NoOperation: return r.bad("no operation " + w[1]);
            case platform::BindFault::TakesNoArgument: return r.bad(w[1] + " takes no argument");
            case platform::BindFault::NeedsArgument:
            case platform::BindFault::NeedsText: return r.bad(w[1] + " needs an argument");
            case platform::BindFault::NeedsInteger: return r.bad(w[1] + " takes an integer");
        }
        platform::invoke(r.engine_.registry(), b);
        return kExitOk;
    }

    static int screenshot(ScriptRunner& r, const Command&, const Words& w) { return r.screenshot(w[1]); }

    static int dump(ScriptRunner& r, const Command&, const Words& w) {
        // Written compactly on a single line, so a driver that reads line by line gets the whole
        // dump as one line, followed by its "ok".
        if (w[1] == "-") {
            (r.stdout_ ? *r.stdout_ : std::cout) << r.dump().dump() << "\n";
            return kExitOk;
        }
        std::ofstream out(w[1]);
        out << r.dump().dump(2) << "\n";
        // A file that could not be opened leaves the stream failed through the write, so this one
        // check covers both cases.
        if (!out) return r.bad("cannot write " + w[1]);
        return kExitOk;
    }

    // Serves expect-visible and expect-hidden, told apart by the name in the table row. A missing
    // object fails both, so a mistyped path cannot pass as hidden.
    static int expect_shown(ScriptRunner& r, const Command& c, const Words& w) {
        std::string path = join(w, 1);
        SceneObject* o = r.find(path);
        if (!o) return r.bad("no object " + path);
        const bool want_shown = std::string_view(c.name) == "expect-visible";
        if (o->active_in_hierarchy() != want_shown) return r.bad(path + (want_shown ? " is hidden" : " is visible"));
        return kExitOk;
    }

    static int expect_text(ScriptRunner& r, const Command&, const Words& w) {
        SceneObject* o = r.find(w[1]);
        if (!o || !o->label) return r.bad("no label " + w[1]);
        // The path is one word here and needs quotes if it holds blanks; the rest is the text.
        // With no text given, the label must be empty.
        std::string want = join(w, 2);
        if (o->label->text != want) return r.bad(w[1] + " shows \"" + o->label->text + "\", not \"" + want + "\"");
        return kExitOk;
    }

    static int online(ScriptRunner& r, const Command& c, const Words& w) {
        if (w[1] != "on" && w[1] != "off") return usage(r, c);
        r.device_.set_online(w[1] == "on");
        return kExitOk;
    }

    static int advance_days(ScriptRunner& r, const Command& c, const Words& w) {
        double n;
        // Negative numbers are let through here so that the next line can refuse them with a
        // clearer message than the usage.
        if (!whole_number_in(w[1], -kMaxDays, kMaxDays, n)) return usage(r, c);
        if (n < 0) return r.bad("advance-days: the date only moves forward");
        // In all, too: a script of many moves must not carry the day number past an int.
        if (r.device_.days_advanced() + n > kMaxDays) return r.bad("advance-days: at most 36500 days ahead in all");
        r.device_.advance_days(int(n));
        return kExitOk;
    }

    static int ads(ScriptRunner& r, const Command&, const Words& w) {
        // Hands over the whole line, "ads" included, and lets the callee write its reason straight
        // into message_.
        return run_ads_command(w, r.engine_, [&r](double s) { return r.frames(s); }, r.message_);
    }

    static int screen(ScriptRunner& r, const Command& c, const Words& w) {
        double width, height;
        if (!whole_number_in(w[1], 1, 100000, width) || !whole_number_in(w[2], 1, 100000, height)) return usage(r, c);
        if (r.resize_) r.resize_(int(width), int(height));
        else r.engine_.set_canvas(platform::canvas_for_screen(float(width), float(height)), r.engine_.root().safe_insets());
        return kExitOk;
    }

    static int safe_area(ScriptRunner& r, const Command& c, const Words& w) {
        double v[4];
        // The four values are read before the canvas is touched, so a bad one changes nothing.
        for (int k = 0; k < 4; ++k)
            if (!number_in(w[std::size_t(k) + 1], 0, kMaxSafeInset, v[k])) return usage(r, c);
        r.engine_.set_canvas(r.engine_.root().canvas_size(),
                             {float(v[0]), float(v[1]), float(v[2]), float(v[3])});
        return kExitOk;
    }

    static int quit(ScriptRunner& r, const Command&, const Words&) {
        r.ended_ = true;
        return kExitOk;
    }

    // Columns are name, least and most words, usage and handler. line() takes the first row whose
    // name matches, so names must stay unique.
    static constexpr Command kTable[] = {
        {"tap", 1, kRest, "tap needs an object path", tap},
        {"tap-at", 2, 2, "tap-at needs X Y", tap_at},
        {"drag", 5, 5, "drag needs X1 Y1 X2 Y2 SECONDS", drag},
        {"fingers", 1, 1, "fingers needs a count from 0 to 100", fingers},
        {"back", 0, 0, "back takes nothing", back},
        {"wait", 1, 1, "wait needs SECONDS", wait},
        {"call", 1, 2, "call needs COMPONENT.OPERATION [ARG]", call},
        {"screenshot", 1, 1, "screenshot needs FILE", screenshot},
        {"dump", 1, 1, "dump needs FILE", dump},
        {"expect-visible", 1, kRest, "expect-visible needs an object path", expect_shown},
        {"expect-hidden", 1, kRest, "expect-hidden needs an object path", expect_shown},
        {"expect-text", 1, kRest, "expect-text needs PATH TEXT", expect_text},
        {"online", 1, 1, "online needs on or off", online},
        {"advance-days", 1, 1, "advance-days needs DAYS, a whole number from 0 to 36500", advance_days},
        {"screen", 2, 2, "screen needs W H, whole numbers from 1 to 100000", screen},
        {"safe-area", 4, 4, "safe-area needs L T R B, canvas units from 0 to 500", safe_area},
        {"ads", 0, kRest, "", ads},  // checks its own words
        {"quit", 0, kRest, "", quit},
    };
};

int ScriptRunner::bad(const std::string& why) {
    message_ = why;
    return kExitScript;
}

int ScriptRunner::line(const std::vector<std::string>& w) {
    // Needs at least one word, or the subtraction would wrap around; both callers skip empty lines
    // first.
    const std::size_t args = w.size() - 1;
    for (const Command& c : Commands::kTable) {
        if (w[0] != c.name) continue;
        if (args < c.min_args || args > c.max_args) return bad(c.usage);
        return c.run(*this, c, w);
    }
    return bad("unknown command " + w[0]);
}

bool ScriptRunner::wait(double seconds) { return frames(std::clamp(seconds, 0.0, kMaxSeconds)); }

int ScriptRunner::screenshot(const std::string& file) {
    std::string error;
    if (platform::render_png(engine_.root(), engine_.services().assets, file, error)) return kExitOk;
    message_ = error;
    return kExitScript;
}

// Clears message_ because a run that ends early returns kExitOk without taking the picture.
int ScriptRunner::wait_then_screenshot(double seconds, const std::string& file) {
    message_.clear();
    // The pictures and texts on the screen now are made on other threads while the game plays its
    // second; halfway, again for what has come up since (a popup grown to its size).
    platform::prepare_png(engine_.root(), engine_.services().assets);
    if (!wait(seconds / 2)) return kExitOk;  // the game ended first, as a script would
    platform::prepare_png(engine_.root(), engine_.services().assets);
    if (!wait(seconds / 2)) return kExitOk;
    return screenshot(file);
}

int ScriptRunner::run(std::istream& script, const std::string& name) {
    std::string raw;
    int number_of_line = 0;
    while (!ended_ && std::getline(script, raw)) {
        // Blank lines and comments count too, so the number in a message such as "play.txt:3:
        // unknown command tpa" is the line in the file.
        ++number_of_line;
        std::string error;
        auto words = split_words(raw, error);
        std::string where = name + ":" + std::to_string(number_of_line) + ": ";
        if (!error.empty()) {
            message_ = where + error;
            return kExitScript;
        }
        // A first word of "" is fine to index, since position 0 of an empty std::string reads as a
        // null character; line() then reports it as unknown.
        if (words.empty() || words[0][0] == '#') continue;
        if (int rc = line(words); rc != kExitOk) {
            message_ = where + message_;
            return rc;
        }
    }
    return kExitOk;
}

int ScriptRunner::run_interactive(std::istream& commands, std::ostream& replies) {
    // From here on `dump -` writes to the replies instead of std::cout, in order with the answers.
    // The pointer is not cleared on return, so the stream must live as long as commands may run.
    stdout_ = &replies;
    std::string raw;
    while (!ended_ && std::getline(commands, raw)) {
        std::string error;
        auto words = split_words(raw, error);
        int rc = kExitOk;
        // A line with an unclosed quote is answered with the error and not run. Blank lines and
        // comments get "ok", which keeps one closing answer per line for the driver.
        if (!error.empty()) rc = kExitScript, message_ = error;
        else if (!words.empty() && words[0][0] != '#') rc = line(words);
        // Flushed at once: the driver waits for this line before it sends the next command.
        if (rc == kExitOk) replies << "ok" << std::endl;
        else replies << "error: " << message_ << std::endl;
    }
    return kExitOk;
}

}  // namespace app
