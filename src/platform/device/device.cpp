// The desktop device services.
#include "platform/device/device.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

extern char** environ;

#ifdef __EMSCRIPTEN__
EM_JS(void, open_in_new_tab, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });
// The browser's own view, which its online and offline events change; a page has no route table.
EM_JS(int, browser_online, (), { return navigator.onLine ? 1 : 0; });
// Phones' browsers vibrate; others have no such call, or one that does nothing.
EM_JS(void, browser_vibrate, (int ms), { if (navigator.vibrate) navigator.vibrate(ms); });
#endif

namespace platform {

DesktopDevice::DesktopDevice(DeviceOptions options)
    : options_(std::move(options)), rng_(options_.seed.value_or(std::random_device{}())) {}

DesktopDevice::~DesktopDevice() {
    {
        std::lock_guard lock(openers_mutex_);
        stopping_ = true;
    }
    openers_changed_.notify_all();
    if (reaper_.joinable()) reaper_.join();
}

std::string abridged(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::size_t cut = max;
    // Back off UTF-8 continuation bytes so the message stays valid text.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " characters)";
}

bool has_default_route(std::string_view table) {
    std::istringstream in{std::string(table)};
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        if (!(fields >> iface >> destination >> gateway >> flags)) continue;
        // Destination 0.0.0.0 with the route marked up (flag bit 1).
        if (destination == "00000000" && (std::strtoul(flags.c_str(), nullptr, 16) & 1u)) return true;
    }
    return false;
}

bool DesktopDevice::internet_reachable() {
    if (options_.online) return *options_.online;
#ifdef __EMSCRIPTEN__
    return browser_online() != 0;
#else
    std::ifstream in("/proc/net/route");
    std::stringstream ss;
    ss << in.rdbuf();
    return has_default_route(ss.str());
#endif
}

std::string language_from_locale(std::string_view locale) {
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (code == "c" || code == "posix") return {};
    return code;
}

std::string DesktopDevice::system_language() {
    if (options_.lang) return language_from_locale(*options_.lang);
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return language_from_locale(v);
    }
    return {};
}

bool is_web_address(std::string_view url) {
    std::string lower(url.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t prefix = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    if (prefix == 0 || url.size() <= prefix) return false;
    // No spaces, controls or quotes: the address travels as one argument and must stay one address.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f || c == '"' || c == '\''; }))
        return false;
    // A host must follow: "http:///etc/passwd" or "https://?q" would make the launcher guess.
    std::string_view authority = url.substr(prefix, url.find_first_of("/?#", prefix) - prefix);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return false;
    std::string_view host = authority.front() == '[' ? authority : authority.substr(0, authority.find(':'));
    return !host.empty();
}

bool DesktopDevice::open_url(std::string_view url) {
    if (!is_web_address(url)) {
        std::cerr << "geoquiz: refusing to open a link that is not an http or https address\n";
        return false;
    }
    // Schemes are case-insensitive, but openers match them as written: "HTTPS://" opened nothing.
    std::string address(url);
    const std::size_t colon = address.find(':');
    std::transform(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(colon), address.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    url = address;
    opened_.emplace_back(url);
    if (!options_.open_links) {
        std::cerr << "geoquiz: would open " << abridged(url) << "\n";
        return true;
    }
#ifdef __EMSCRIPTEN__
    // A browser has no programs to start: a new tab, with no way back into the game's page.
    open_in_new_tab(address.c_str());
    return true;
#else
    std::string arg(url);
    std::string prog = options_.opener;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid;
    if (int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
        std::cerr << "geoquiz: could not start " << prog << " to open " << abridged(url) << ": " << std::strerror(rc)
                  << "\n";
        return false;
    }
    {
        std::lock_guard lock(openers_mutex_);
        openers_.push_back({pid, abridged(url)});
        if (!reaper_.joinable()) reaper_ = std::thread([this] { reap_openers(); });
    }
    openers_changed_.notify_all();
    return true;
#endif
}

std::size_t DesktopDevice::openers_running() const {
    std::lock_guard lock(openers_mutex_);
    return openers_.size();
}

void DesktopDevice::reap_openers() {
#ifndef __EMSCRIPTEN__
    std::unique_lock lock(openers_mutex_);
    while (!stopping_) {
        std::erase_if(openers_, [&](const Opener& o) {
            int status = 0;
            pid_t done = waitpid(o.pid, &status, WNOHANG);
            if (done == 0) return false;
            if (done < 0) return true;  // not ours to wait for any more
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                std::cerr << "geoquiz: " << options_.opener << " failed to open " << o.url << " (exit status "
                          << WEXITSTATUS(status) << ")\n";
            else if (WIFSIGNALED(status))
                std::cerr << "geoquiz: " << options_.opener << " was stopped by signal " << WTERMSIG(status)
                          << " while opening " << o.url << "\n";
            return true;
        });
        // A short poll: waitpid cannot wait for a set of children without also taking others'.
        if (openers_.empty()) openers_changed_.wait(lock);
        else openers_changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
#endif
}

void DesktopDevice::vibrate(int milliseconds) {
    vibrations_.push_back(milliseconds);
#ifdef __EMSCRIPTEN__
    browser_vibrate(milliseconds);
#else
    std::cerr << "geoquiz: vibrate " << milliseconds << " ms\n";
#endif
}

int DesktopDevice::random_range(int min, int max) {
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(rng_);
}

int day_number(int year, int month, int day) {
    using namespace std::chrono;
    return int(sys_days(year_month_day{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                       std::chrono::day(unsigned(day))})
                   .time_since_epoch()
                   .count());
}

int DesktopDevice::local_day() {
    if (options_.day) return *options_.day + day_offset_;
    // The local calendar date, not UTC's: a player in the evening west of Greenwich has not yet
    // reached tomorrow.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return int(now / 86400) + day_offset_;
    return day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + day_offset_;
}

}  // namespace platform
