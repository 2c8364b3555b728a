// Xvfb, XTest input and the game binary behind a named pipe, for the window suite.
#include "window/window_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/sdl/png_writer.h"

// Runs an X server and the game as child processes, and drives the game by X input and by script
// lines in a named pipe. A VirtualDisplay has to exist first and outlive the GameWindow, which
// hands its name to the game as DISPLAY and keeps a reference to it. Control runs in a loop:
// script lines go down the pipe, the game answers with a JSON dump file, and the boxes in that
// dump say where to aim the pointer. Failed setup and expired waits surface as std::runtime_error,
// often with the game's stderr attached.
extern char** environ;

namespace window_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Being [[noreturn]] lets window_of and dump end in a call to it with no value to return.
[[noreturn]] void give_up(const std::string& why) { throw std::runtime_error(why); }

// Windows come and go while the test looks at them (SDL opens short-lived ones while it starts):
// a request about a window that just went is answered with an error, which Xlib's default
// handler would end the test process for. Each call checks what it got instead.
int ignore_x_errors(::Display*, XErrorEvent*) { return 0; }

// A file that cannot be opened reads as an empty string, which dump then treats like any text that
// does not parse yet.
std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// argv[0] has to be a path, as execve does not search PATH. A failed exec cannot throw here: it
// shows up later as exit code 127 from wait.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& out_dir, int keep_fd) {
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // Splits at the first '=', so a value may itself contain one.
        auto eq = kv.find('=');
        if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // The map holds each name once, so an entry in env replaces the inherited one instead of
    // standing beside it.
    for (auto& [k, v] : env) all[k] = v;
    std::vector<std::string> env_text;
    for (auto& [k, v] : all) env_text.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Pointers are taken only after env_text is complete: growing the vector would move its
    // strings and leave earlier pointers dangling.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The log is named after the binary: /some/dir/geoquiz gives geoquiz.err in out_dir, the name
    // GameWindow::errors reads.
    auto log = [&](const char* ext) {
        return out_dir.empty() ? std::string("/dev/null") : (out_dir / (fs::path(argv[0]).filename().string() + ext)).string();
    };
    std::string out = log(".out"), err = log(".err");
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) give_up("fork failed");
    if (pid_ == 0) {
        // Dies with the test process, so no display or game outlives a crashed or killed test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, its death signal would never come; a changed
        // parent pid reveals that case.
        if (getppid() != parent) _exit(127);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o >= 0) dup2(o, 1);
        if (e >= 0) dup2(e, 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // Clears close-on-exec in the child's copy alone; the parent's descriptor keeps the flag,
        // so children started later do not inherit it.
        if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
        execve(args[0], args.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
        // would run and flush a second time.
        _exit(127);
    }
}

// With pid_ at -1 the moved-from object's destructor has nothing to stop, so the process has one
// owner.
Child::Child(Child&& o) noexcept : pid_(o.pid_), rc_(o.rc_) { o.pid_ = -1; }

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        // The process held so far is ended first, or its pid would be lost and it would run on
        // unowned.
        stop();
        pid_ = o.pid_;
        rc_ = o.rc_;
        o.pid_ = -1;
    }
    return *this;
}

Child::~Child() { stop(); }

// Reaps the process if it has ended; the code stays in rc_ for a later wait.
bool Child::running() { return pid_ > 0 && !wait(0ms); }

// Looks before checking the deadline, so a limit of 0 still polls once. The result is cached
// because a process can be reaped only once.
std::optional<int> Child::wait(std::chrono::milliseconds limit) {
    if (rc_) return rc_;
    if (pid_ <= 0) return std::nullopt;
    auto until = Clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // An exit with 2 gives 2; death by SIGKILL, signal 9, gives 137.
            rc_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return rc_;
        }
        if (r < 0) return rc_ = -1;
        if (Clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

void Child::stop() {
    // Once the process is reaped its pid may belong to another one, so no signal goes out after
    // rc_ is set.
    if (pid_ <= 0 || rc_) return;
    kill(pid_, SIGTERM);
    // Tests whether there is a code, not its value: an exit code of 0 also counts as ended.
    if (!wait(5s)) {
        kill(pid_, SIGKILL);
        wait(5s);
    }
}

VirtualDisplay::VirtualDisplay(int width, int height) {
    // Xvfb picks the first free display number itself and writes it to the pipe.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) give_up("pipe failed");
    std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = Child({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", geometry, "-nolisten", "tcp",
                     "-noreset"},
                    {}, {}, fds[1]);
    // With the test's write end closed, an Xvfb that dies gives end of file at once instead of
    // using up the whole time limit.
    close(fds[1]);
    std::string number;
    auto until = Clock::now() + kPatience;
    // The number may arrive in pieces, such as "1" and then "2\n"; the newline marks it complete.
    while (number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, std::size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) give_up("Xvfb did not start (is xvfb installed? scripts/setup)");
    name_ = ":" + number.substr(0, number.find('\n'));
    XSetErrorHandler(ignore_x_errors);
    x_ = XOpenDisplay(name_.c_str());
    if (!x_) give_up("cannot connect to Xvfb on " + name_);
    int ev, er, major, minor;
    if (!XTestQueryExtension(x_, &ev, &er, &major, &minor)) give_up("Xvfb has no XTest extension");
}

VirtualDisplay::~VirtualDisplay() {
    // The connection closes while the server still runs: Xlib treats a lost server as an I/O
    // error, which ignore_x_errors does not handle and which ends the process.
    if (x_) XCloseDisplay(x_);
    server_.stop();
}

Window VirtualDisplay::window_of(pid_t pid, const std::function<bool()>& alive) {
    Atom wm_pid = XInternAtom(x_, "_NET_WM_PID", False);
    auto until = Clock::now() + kPatience;
    while (Clock::now() < until && alive()) {
        Window root_ret, parent_ret, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(x_, DefaultRootWindow(x_), &root_ret, &parent_ret, &children, &n)) {
            // With no window manager to reparent them, application windows are direct children of
            // the root, so one level is searched.
            for (unsigned int i = 0; i < n && !found; ++i) {
                Atom type;
                int format;
                unsigned long items, after;
                unsigned char* prop = nullptr;
                // Xlib hands back 32-bit properties as an array of longs, even where long has 64
                // bits, hence the cast.
                if (XGetWindowProperty(x_, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                       &prop) == Success &&
                    prop && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(prop)) == pid) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable) found = children[i];
                }
                if (prop) XFree(prop);
            }
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(20ms);
    }
    give_up("the game's window never appeared");
}

void VirtualDisplay::move_resize(Window w, int x, int y, int width, int height) {
    XMoveResizeWindow(x_, w, x, y, unsigned(width), unsigned(height));
    // XSync waits for the server, not for the game: callers still poll dumps until the game
    // reports the new size.
    XSync(x_, False);
}

void VirtualDisplay::pointer_to(int x, int y) {
    XTestFakeMotionEvent(x_, DefaultScreen(x_), x, y, CurrentTime);
    XSync(x_, False);
}

// Presses or releases button 1 wherever the pointer is, so pointer_to comes first.
void VirtualDisplay::button(bool down) {
    XTestFakeButtonEvent(x_, 1, down ? True : False, CurrentTime);
    XSync(x_, False);
}

void VirtualDisplay::key(const char* keysym_name) {
    // An unknown name ends up as keycode 0. No modifier is pressed, so a keysym that needs Shift
    // would arrive as its unshifted one.
    KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(keysym_name));
    if (code == 0) give_up(std::string("no key ") + keysym_name);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    XSync(x_, False);
}

void VirtualDisplay::request_close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the message to the client that created the window. The game closes
    // in its own time, so the caller has to wait for it.
    XSendEvent(x_, w, False, NoEventMask, &e);
    XSync(x_, False);
}

std::pair<int, int> VirtualDisplay::to_root(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), x, y, &rx, &ry, &child);
    return {rx, ry};
}

std::vector<std::uint32_t> VirtualDisplay::capture(Window w, int& width, int& height) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a)) give_up("the game's window is gone");
    width = a.width;
    height = a.height;
    // The server refuses the request if the window is unmapped or reaches past the root window, so
    // keep it fully on the display.
    XImage* img = XGetImage(x_, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) give_up("cannot read the window's pixels");
    // The display's depth of 24 carries no alpha, so each pixel gets 0xff on top: 0x12141c becomes
    // 0xff12141c.
    std::vector<std::uint32_t> out(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 0xff000000u | std::uint32_t(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
}

void write_png(const fs::path& file, const std::vector<std::uint32_t>& pixels, int width, int height) {
    // The surface borrows the pixel buffer without copying it, so pixels must outlive it; freeing
    // the surface leaves the buffer alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels.data()), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    std::string error;
    fs::create_directories(file.parent_path());
    bool ok = s && platform::sdl::write_png(*s, file, error);
    if (s) SDL_FreeSurface(s);
    if (!ok) give_up("cannot write " + file.string() + ": " + error);
}

GameWindow::GameWindow(VirtualDisplay& display, const fs::path& dir, std::vector<std::string> extra_args,
                       std::map<std::string, std::string> env)
    : display_(display), dir_(dir) {
    fs::path fifo = dir / "script.pipe";
    // Fails if the pipe already exists, so each GameWindow needs a directory without one.
    if (mkfifo(fifo.c_str(), 0600) != 0) give_up("mkfifo failed");
    std::vector<std::string> argv = {GEOQUIZ_BINARY, "--script", fifo.string(), "--data-dir", (dir / "data").string(),
                                     "--lang", "en", "--offline", "--seed", "1"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    // DISPLAY is forced, while emplace keeps a driver the caller chose, such as "disk" for audio.
    env["DISPLAY"] = display.name();
    env.emplace("SDL_VIDEODRIVER", "x11");
    env.emplace("SDL_AUDIODRIVER", "dummy");
    game_ = Child(argv, env, dir);
    // The game opens the script before its window; a writer can open the pipe once it reads.
    auto until = Clock::now() + kPatience;
    // A non-blocking open for writing fails with ENXIO until a reader exists; a blocking one would
    // hang if the game died first.
    while ((pipe_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || !game_.running() || Clock::now() > until) give_up("the game never read its script: " + errors());
        std::this_thread::sleep_for(10ms);
    }
    // Back to blocking, so that send waits on a full pipe rather than taking EAGAIN for a game
    // that stopped reading.
    fcntl(pipe_, F_SETFL, fcntl(pipe_, F_GETFL) & ~O_NONBLOCK);
    // Writing after the game has gone then returns EPIPE, which send reports, instead of killing
    // the test process.
    signal(SIGPIPE, SIG_IGN);
    // SDL replaces its first window with another when it makes the GL renderer; once the game
    // answers, the window it draws into is the only one left.
    dump();
    window_ = display_.window_of(game_.pid(), [this] { return game_.running(); });
}

GameWindow::~GameWindow() {
    // End of file lets the script finish; stop then ends a game that is still running.
    close_pipe();
    game_.stop();
}

void GameWindow::close_pipe() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
}

std::string GameWindow::errors() const { return read_all(dir_ / "geoquiz.err"); }

void GameWindow::send(const std::string& lines) {
    std::size_t done = 0;
    while (done < lines.size()) {
        ssize_t n = write(pipe_, lines.data() + done, lines.size() - done);
        // A write may be interrupted or take part of the text; the loop resumes at the first
        // unsent byte.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) give_up("the game stopped reading its script: " + errors());
        done += std::size_t(n);
    }
}

nlohmann::json GameWindow::dump(double seconds) {
    // A fresh number per dump keeps an older file from being taken for the new answer.
    fs::path file = dir_ / ("dump" + std::to_string(dumps_++) + ".json");
    std::ostringstream lines;
    if (seconds > 0) lines << "wait " << seconds << "\n";
    lines << "dump \"" << file.string() << "\"\n";
    send(lines.str());
    // A dump is read once it parses: a file cut short never does.
    auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
        if (fs::exists(file)) {
            auto d = nlohmann::json::parse(read_all(file), nullptr, false);
            if (!d.is_discarded()) return d;
        }
        if (!game_.running()) give_up("the game ended before dumping: " + errors());
        std::this_thread::sleep_for(5ms);
    }
    give_up("no dump from the game within the time limit");
}

nlohmann::json GameWindow::wait_for(const std::function<bool(const nlohmann::json&)>& done, const std::string& what) {
    auto until = Clock::now() + kPatience;
    // The first dump runs no extra frames. done is called once per dump, so a predicate may keep
    // state between calls, as one comparing successive boxes does.
    nlohmann::json d = dump();
    while (!done(d)) {
        if (Clock::now() > until) {
            const auto& game = d["game"];
            give_up("waited in vain for " + what + "; the game is at code " + game["indexOfBackButton"].dump() +
                    ", screen " + game["screen"].dump() + ", popup " + game["popupKind"].dump() + ", time " +
                    d["time"].dump() + ", window " + d["window"].dump() + "; its stderr: " + errors());
        }
        d = dump(0.1);
    }
    return d;
}

int GameWindow::finish() {
    close_pipe();
    auto rc = game_.wait(kPatience);
    if (!rc) give_up("the game did not end after its script");
    return *rc;
}

std::pair<int, int> GameWindow::on_screen(const nlohmann::json& d, double cx, double cy) {
    const auto& c = d.at("window").at("canvas");
    double x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
    // The canvas the scene is laid out on: the reference one unless the window's shape gives another.
    double cw = 1080, ch = 1920;
    if (d.contains("screen")) cw = d["screen"]["canvas"][0], ch = d["screen"]["canvas"][1];
    // Scales canvas units to window pixels and adds the bar's offset. In a 1280x720 window the
    // canvas spans x 437.5 to 842.5, so canvas x 540 lands at 437.5 + 540 * 405 / 1080 = 640.
    int wx = int(std::lround(x0 + cx * (x1 - x0) / cw)), wy = int(std::lround(y0 + cy * (y1 - y0) / ch));
    return display_.to_root(window_, wx, wy);
}

std::pair<int, int> GameWindow::centre_of(const nlohmann::json& d, const std::string& path) {
    if (!d.at("boxes").contains(path)) give_up(path + " is not shown");
    const auto& b = d["boxes"][path];
    return on_screen(d, (b[0].get<double>() + b[2].get<double>()) / 2, (b[1].get<double>() + b[3].get<double>()) / 2);
}

// Aims by the box in d, so the object must not have moved since that dump.
void GameWindow::click(const nlohmann::json& d, const std::string& path) {
    auto [x, y] = centre_of(d, path);
    display_.pointer_to(x, y);
    display_.button(true);
    dump(0.05);  // the press and the release arrive in different frames, as a finger's do
    display_.button(false);
}

std::vector<std::int16_t> read_samples(const fs::path& file, std::size_t from_byte) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff(from_byte));
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A trailing odd byte is dropped: 5 bytes give 2 samples. from_byte should be even, or halves
    // of neighbouring samples would be paired.
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

int peak(const std::vector<std::int16_t>& samples) {
    int p = 0;
    // Widened to int first, because -32768 has no positive 16-bit counterpart; its peak is 32768.
    for (auto s : samples) p = std::max(p, std::abs(int(s)));
    return p;
}

}  // namespace window_test
