// Command-line parsing.
#include "app/options.h"

#include <algorithm>
#include <charconv>

namespace app {

const char* usage() {
    return "usage: geoquiz [--headless] [--script FILE] [--screenshot FILE] [--data-dir DIR] [--assets DIR]\n"
           "               [--seed N] [--online | --offline] [--lang CODE]\n"
           "  --headless        no window: the clock runs as fast as the machine does\n"
           "  --script FILE     play an automation script (see docs/automation.md)\n"
           "  --screenshot FILE write the first second of play to a PNG and exit\n"
           "  --data-dir DIR    keep progress in DIR instead of the user's data folder\n"
           "  --assets DIR      read the game's data from DIR\n"
           "  --seed N          seed of the random numbers\n"
           "  --online, --offline  force the internet reachability\n"
           "  --lang CODE       force the system language (en, ru, pt, ...)\n";
}

ParseResult parse_options(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        } else {
            r.error = "unknown option " + a;
        }
        if (!r.error.empty()) return r;
    }
    int forced = (args.end() != std::find(args.begin(), args.end(), "--online")) +
                 (args.end() != std::find(args.begin(), args.end(), "--offline"));
    if (forced > 1) r.error = "--online and --offline exclude each other";
    return r;
}

}  // namespace app
