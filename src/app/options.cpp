// Command-line parsing.
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <unistd.h>

#include "platform/device/device.h"

namespace app {

// Turns the command line into an Options value and words the reasons for refusing it.
// parse_options walks the arguments once, passes sizes to parse_screen and reports through
// ParseResult::error instead of throwing, so a caller has to look at error before using options.
// assets_folder_problem answers in the same way, with text for a fault and an empty string for
// none, but it asks the file system where parsing only works on strings.
const char* usage() {
    return "usage: geoquiz [--headless] [--script FILE] [--screenshot FILE] [--data-dir DIR] [--assets DIR]\n"
           "               [--seed N] [--online | --offline] [--lang CODE] [--screen WxH] [--safe-area L,T,R,B]\n"
           "  --headless        no window: the clock runs as fast as the machine does\n"
           "  --script FILE     play an automation script (see docs/automation.md); - reads commands from stdin\n"
           "  --screenshot FILE write the first second of play to a PNG and exit\n"
           "  --data-dir DIR    keep progress in DIR instead of the user's data folder\n"
           "  --assets DIR      read the game's data from DIR\n"
           "  --seed N          seed of the random numbers\n"
           "  --online, --offline  force the internet reachability\n"
           "  --lang CODE       force the system language (en, ru, pt, ...)\n"
           "  --screen WxH      a screen of W x H pixels (1080x2340): the canvas takes its shape, a window opens at half\n"
           "  --safe-area L,T,R,B  the screen's safe insets in canvas units (a notch, the gesture bar)\n";
}

namespace {
// Reads the whole of s as a decimal int from lo to hi inclusive. from_chars skips no blanks and
// takes no plus sign, and the test of p refuses leftovers, so "12a", " 12" and an empty s fail. A
// number out of range has already been written to v, so v counts only after true.
bool whole(std::string_view s, int lo, int hi, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && p == s.data() + s.size() && v >= lo && v <= hi;
}
}  // namespace

// Splits at the first x: "1080x2340" gives 1080 and 2340, while "10x20x30" fails because "20x30"
// is not a whole number. out.first may be set even when the result is false.
bool parse_screen(const std::string& text, std::pair<int, int>& out) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string_view s(text);
    return whole(s.substr(0, x), 1, 100000, out.first) && whole(s.substr(x + 1), 1, 100000, out.second);
}

bool safe_inset_in_range(float v) { return v >= 0 && v <= kMaxSafeInset; }

ParseResult parse_options(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // as an option. With a missing or empty value, into stays unset and the error check at the
        // end of the loop body stops parsing.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                r.error = a + " needs a value";
                return;
            }
            into = args[++i];
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--script") value(o.script);
        else if (a == "--screenshot") value(o.screenshot);
        else if (a == "--data-dir") value(o.data_dir);
        else if (a == "--assets") value(o.assets);
        else if (a == "--lang") value(o.lang);
        else if (a == "--online") o.online = true;
        else if (a == "--offline") o.online = false;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--seed") {
            std::optional<std::string> s;
            value(s);
            if (s) {
                std::uint32_t n = 0;
                auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
                if (ec != std::errc{} || p != s->data() + s->size()) r.error = "--seed needs a whole number";
                o.seed = n;
            }
        } else if (a == "--screen") {
            std::optional<std::string> s;
            value(s);
            std::pair<int, int> size;
            if (s && !parse_screen(*s, size)) r.error = "--screen needs WxH, whole numbers from 1 to 100000 (1080x2340)";
            else if (s) o.screen = size;
        } else if (a == "--safe-area") {
            std::optional<std::string> s;
            value(s);
            if (s) {
                int v[4];
                std::string_view rest(*s);
                bool ok = true;
                for (int k = 0; k < 4 && ok; ++k) {
                    // The first three numbers end at a comma and the last takes all that is left:
                    // "0,96,0,48" gives 0, 96, 0 and 48, while "0,96,0,48,5" fails on "48,5".
                    const auto comma = k < 3 ? rest.find(',') : rest.size();
                    ok = comma != std::string_view::npos && whole(rest.substr(0, comma), 0, int(kMaxSafeInset), v[k]);
                    if (ok && k < 3) rest.remove_prefix(comma + 1);
                }
                if (!ok) r.error = "--safe-area needs L,T,R,B, whole canvas units from 0 to 500";
                else o.safe_area = platform::Insets{float(v[0]), float(v[1]), float(v[2]), float(v[3])};
            }
        } else {
            r.error = "unknown option " + a;
        }
        if (!r.error.empty()) return r;
    }
    // o.online keeps only the later of the two flags, so the conflict is looked for in the
    // arguments themselves; one flag given twice counts once.
    int forced = (args.end() != std::find(args.begin(), args.end(), "--online")) +
                 (args.end() != std::find(args.begin(), args.end(), "--offline"));
    if (forced > 1) r.error = "--online and --offline exclude each other";
    else if (o.headless && !o.script && !o.screenshot && !o.help) r.error = "--headless needs --script or --screenshot";
    return r;
}

std::string assets_folder_problem(const std::filesystem::path& dir) {
    const std::string shown = platform::abridged(dir.string());
    std::error_code ec;
    auto st = std::filesystem::status(dir, ec);
    // Comes before the test of ec because status can set ec for a missing path too, and that case
    // has its own message.
    if (st.type() == std::filesystem::file_type::not_found) return "no assets folder at " + shown;
    if (ec) return "cannot use the assets folder " + shown + ": " + ec.message();
    if (!std::filesystem::is_directory(st)) return shown + " is not a folder";
    // Listing and opening files inside are what the game does with it.
    if (::access(dir.c_str(), R_OK | X_OK) != 0)
        return "cannot read the assets folder " + shown + ": " + std::strerror(errno);
    return {};
}

}  // namespace app
