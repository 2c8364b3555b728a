// A virtual X display of the test's own, real input through the X server, and the game binary
// in a window on it, fed its script line by line so the test can wait on the game's dumps.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _XDisplay Display;
typedef unsigned long Window;

namespace window_test {

using Clock = std::chrono::steady_clock;
// Generous: the suite shares the machine with other builds.
inline constexpr std::chrono::seconds kPatience{60};

// A child process that dies with the test, whatever way the test ends.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::filesystem::path& out_dir, int keep_fd = -1);
    ~Child();
    Child(Child&& o) noexcept;
    Child& operator=(Child&& o) noexcept;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit code (128 + signal when killed), or nullopt if it is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);
    void stop();

private:
    pid_t pid_ = -1;
    std::optional<int> rc_;
};

// Xvfb on the first free display number, with an Xlib connection for the test.
class VirtualDisplay {
public:
    VirtualDisplay(int width = 1920, int height = 1200);
    ~VirtualDisplay();
    const std::string& name() const { return name_; }  // ":N"
    ::Display* x() const { return x_; }

    // The top-level window of process `pid`, once it is mapped.
    Window window_of(pid_t pid, const std::function<bool()>& alive);
    void move_resize(Window w, int x, int y, int width, int height);
    // Pointer and keys through the XTest extension, at root coordinates.
    void pointer_to(int x, int y);
    void button(bool down);
    void key(const char* keysym_name);
    // Asks the window to close, as a window manager's close button does.
    void request_close(Window w);
    // Where window point (x, y) is on the root window.
    std::pair<int, int> to_root(Window w, int x, int y);
    // The window's pixels as 0xAARRGGBB, row by row.
    std::vector<std::uint32_t> capture(Window w, int& width, int& height);

private:
    Child server_;
    std::string name_;
    ::Display* x_ = nullptr;
};

// Writes pixels (0xAARRGGBB) as a PNG.
void write_png(const std::filesystem::path& file, const std::vector<std::uint32_t>& pixels, int width, int height);

// The game binary in a window on `display`, playing a script fed through a named pipe: between
// lines it waits, frozen, while the test sends real input.
class GameWindow {
public:
    GameWindow(VirtualDisplay& display, const std::filesystem::path& dir, std::vector<std::string> extra_args = {},
               std::map<std::string, std::string> env = {});
    ~GameWindow();

    void send(const std::string& script_lines);
    // Runs `seconds` of frames, then returns the game's dump.
    nlohmann::json dump(double seconds = 0);
    // Dumps every 0.1 s of frames until `done` holds; fails the test after kPatience.
    nlohmann::json wait_for(const std::function<bool(const nlohmann::json&)>& done, const std::string& what);
    // Ends the script (end of file) and returns the exit code.
    int finish();
    std::optional<int> exited(std::chrono::milliseconds limit) { return game_.wait(limit); }

    Window window() const { return window_; }
    // Canvas point to root coordinates through the dump's window rectangle and canvas size.
    std::pair<int, int> on_screen(const nlohmann::json& dump, double cx, double cy);
    std::pair<int, int> centre_of(const nlohmann::json& dump, const std::string& path);
    // A press and a release through the X server at the centre of an object's box, a frame apart.
    void click(const nlohmann::json& dump, const std::string& path);
    void close_pipe();
    std::string errors() const;

private:
    VirtualDisplay& display_;
    std::filesystem::path dir_;
    Child game_;
    int pipe_ = -1;
    int dumps_ = 0;
    Window window_ = 0;
};

// Reads the disk audio driver's file: signed 16-bit stereo frames at 44.1 kHz.
std::vector<std::int16_t> read_samples(const std::filesystem::path& file, std::size_t from_byte = 0);
inline constexpr std::size_t kAudioBytesPerSecond = 44100 * 2 * 2;
// The loudest sample, 0 for silence.
int peak(const std::vector<std::int16_t>& samples);

}  // namespace window_test
