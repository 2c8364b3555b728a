// Plays automation scripts against the running game through the real input path.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace app {

enum ExitCode { kExitOk = 0, kExitScript = 1, kExitUsage = 2, kExitData = 3 };

class ScriptRunner {
public:
    // `step` runs one frame of the game (and draws it when there is a window); false ends the run.
    ScriptRunner(platform::Engine& engine, platform::DesktopDevice& device, std::function<bool()> step,
                 std::function<std::vector<std::string>()> sounds = {});

    // Runs the whole script; the message names the line on failure.
    int run(std::istream& script, const std::string& name);
    // Reads commands as they arrive and answers every line on `replies` ("ok" or "error: MESSAGE"),
    // so a driver on a pipe can react; a failed command does not end the run. Ends with the input.
    int run_interactive(std::istream& commands, std::ostream& replies);
    const std::string& message() const { return message_; }
    // What `wait SECONDS` then `screenshot FILE` do, with no script text in between (FILE may hold any character).
    int wait_then_screenshot(double seconds, const std::string& file);

    nlohmann::json dump() const;
    // The review cards (part, level, box, interval, due day, waiting), the due count and the next
    // due day: what `dump` reports as "review".
    nlohmann::json review_dump() const;
    // What `dump` reports as "window"; without it the dump says null (headless).
    void set_window(std::function<nlohmann::json()> window) { window_ = std::move(window); }
    // What `screen W H` does with a window: resizes it (its shape then sets the canvas). Without
    // it, the command sets the canvas itself.
    void set_resize(std::function<void(int, int)> resize) { resize_ = std::move(resize); }

private:
    struct Command;
    struct Commands;  // the table of script commands and their handlers
    int line(const std::vector<std::string>& words);
    int bad(const std::string& why);
    bool wait(double seconds);
    int screenshot(const std::string& file);
    bool frames(double seconds);
    void tap_at(platform::Vec2 at);
    platform::SceneObject* find(const std::string& path);

    platform::Engine& engine_;
    platform::DesktopDevice& device_;
    std::function<bool()> step_;
    std::function<std::vector<std::string>()> sounds_;
    std::function<nlohmann::json()> window_;
    std::function<void(int, int)> resize_;
    std::string message_;
    bool ended_ = false;
    std::ostream* stdout_ = nullptr;  // where `dump -` writes
};

// Splits on blanks; double quotes group words ("Answer 1"), backslash escapes a quote.
std::vector<std::string> split_words(const std::string& line, std::string& error);

}  // namespace app
