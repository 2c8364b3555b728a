// Device services: reachability, language, web links, quitting, vibration, random numbers and the
// local date.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

class Device {
public:
    virtual ~Device() = default;
    virtual bool internet_reachable() = 0;
    // Lower-case ISO 639-1 code of the system language, e.g. "en", "ru", "pt"; empty when unknown.
    virtual std::string system_language() = 0;
    // Only http and https addresses are opened; anything else is refused and reported.
    virtual bool open_url(std::string_view url) = 0;
    // Asks the frame loop to end after the current frame.
    virtual void quit() = 0;
    virtual bool quit_requested() const = 0;
    virtual void vibrate(int milliseconds) = 0;
    // Uniform integer in [min, max); min when the range is empty.
    virtual int random_range(int min, int max) = 0;
    // The device's local date as days since 1970-01-01: the day the player lives in, which the
    // review schedule counts in.
    virtual int local_day() = 0;
};

// Days since 1970-01-01 of a calendar date (the proleptic Gregorian calendar).
int day_number(int year, int month, int day);

// The web addresses the game opens, from the settings.
struct WebLinks {
    std::string siblingStore;   // the store page of the sibling edition (more games, cross-promotion)
    std::string rateStore;      // this game's store page, for rating
    std::string privacyPolicy;  // the privacy-policy page
};

struct DeviceOptions {
    std::optional<bool> online;      // forces reachability
    std::optional<std::string> lang; // forces the system language
    std::optional<std::uint32_t> seed;
    bool open_links = true;          // false: links are only recorded (headless runs)
    std::string opener = "xdg-open"; // the program links are handed to, found on the PATH
    std::optional<int> day{};        // fixes the local date (days since 1970-01-01) instead of the clock's
};

// The desktop device: reachability from the default route, language from the locale,
// links through xdg-open without a shell, vibration as a log line.
class DesktopDevice final : public Device {
public:
    explicit DesktopDevice(DeviceOptions options);
    // Openers still running are left to finish on their own.
    ~DesktopDevice() override;
    DesktopDevice(const DesktopDevice&) = delete;
    DesktopDevice& operator=(const DesktopDevice&) = delete;
    bool internet_reachable() override;
    std::string system_language() override;
    bool open_url(std::string_view url) override;
    void quit() override { quit_ = true; }
    bool quit_requested() const override { return quit_; }
    void vibrate(int milliseconds) override;
    int random_range(int min, int max) override;
    int local_day() override;

    // Moves the date the game sees by whole days from now on (automation and tests walk the
    // review schedule with it); the clock's own date is never changed.
    void advance_days(int days) { day_offset_ += days; }
    int days_advanced() const { return day_offset_; }
    void set_online(std::optional<bool> online) { options_.online = online; }
    const std::vector<std::string>& opened_urls() const { return opened_; }
    const std::vector<int>& vibrations() const { return vibrations_; }
    // Openers started and not yet seen to exit.
    std::size_t openers_running() const;

private:
    struct Opener {
        pid_t pid;
        std::string url;  // as shown in messages
    };
    void reap_openers();

    DeviceOptions options_;
    std::mt19937 rng_;
    int day_offset_ = 0;
    bool quit_ = false;
    std::vector<std::string> opened_;
    std::vector<int> vibrations_;
    // An opener may run for as long as the browser it starts, so a thread of ours waits for it.
    mutable std::mutex openers_mutex_;
    std::condition_variable openers_changed_;
    std::vector<Opener> openers_;
    bool stopping_ = false;
    std::thread reaper_;
};

// `text` cut to about `max` characters (at a character boundary) and marked as cut, for messages.
std::string abridged(std::string_view text, std::size_t max = 200);
// Is `url` an http or https address with a host and no characters a launcher could misread?
bool is_web_address(std::string_view url);
// "ru_RU.UTF-8" -> "ru"; "C" or "POSIX" -> "".
std::string language_from_locale(std::string_view locale);
// Whether the text of /proc/net/route holds a default route.
bool has_default_route(std::string_view route_table);

}  // namespace platform
