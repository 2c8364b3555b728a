// geoquiz-crawl: plays seeds of random events against the game and reports what it found.
#include <charconv>
#include <fstream>
#include <iostream>
#include <string>

#include "app/options.h"
#include "crawl/crawler.h"

namespace {

// Reads the command line into one base set of crawl options, runs a crawl per seed from copies of
// it, and writes the combined report to a directory or to stdout. A failing seed does not stop the
// later ones; it only marks the whole run as failed. Progress and failures go to stderr, which
// keeps stdout for the report. The exit code is 0 for success, 1 for a failed crawl or unmet
// coverage, and 2 for a bad command line.
const char* kUsage =
    "usage: geoquiz-crawl [--events N] [--seeds N] [--first-seed S] [--report DIR] [--assets DIR]\n"
    "                     [--stall-ms MS] [--accessibility] [--require-coverage] [--screen WxH]\n"
    "  --events N          events per seed (1000)\n"
    "  --seeds N           how many seeds, from --first-seed (1 and 1)\n"
    "  --report DIR        write report.txt, one screenshot per screen and popup, and index.html there\n"
    "  --accessibility     check target sizes and label contrast on every screen first reached\n"
"  --trace             print every event and the state after it on stderr (for replays)\n"
    "  --screen WxH        play on a screen of that shape (1080x2340; 1080x1920)\n"
    "  --stall-ms MS       a frame of the game's own work longer than this is a fault (50)\n"
    "  --require-coverage  also fail unless every screen and popup kind was reached and, with\n"
    "                      --accessibility, no accessibility fault was found\n";

// Accepts a string only if the number takes up all of it: "12" passes, while "12x" stops early, ""
// has no digits, "-3" is below zero and a value too big for long sets ec. On false, v may already
// have been changed, so callers must not use it.
bool whole(const std::string& s, long& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && p == s.data() + s.size() && v >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    crawl::Options base;
    base.assets = GEOQUIZ_SOURCE_ASSETS;
    long seeds = 1, first = 1;
    std::filesystem::path report_dir;
    bool require = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the value, so the outer loop does not take the number for an option. A
        // missing or bad number ends the program here with code 2.
        auto value = [&](long& v) {
            if (i + 1 >= argc || !whole(argv[++i], v)) {
                std::cerr << "geoquiz-crawl: " << a << " needs a whole number\n" << kUsage;
                std::exit(2);
            }
        };
        long v;
        if (a == "--events") value(v), base.events = int(v);
        else if (a == "--seeds") value(seeds);
        else if (a == "--first-seed") value(first);
        else if (a == "--stall-ms") value(v), base.stall_ms = double(v);
        else if (a == "--accessibility") base.accessibility = true;
        else if (a == "--require-coverage") require = true;
        else if (a == "--trace") base.trace = true;
        else if (std::pair<int, int> screen; a == "--screen" && i + 1 < argc && app::parse_screen(argv[i + 1], screen))
            ++i, base.screen = {float(screen.first), float(screen.second)};
        else if ((a == "--report" || a == "--assets") && i + 1 < argc) (a == "--report" ? report_dir : base.assets) = argv[++i];
        else {
            // The tests for --screen, --report and --assets include their value, so one of these
            // without a usable value ends here as well, with the usage text and code 2.
            std::cerr << (a == "--help" ? "" : "geoquiz-crawl: unknown option " + a + "\n") << kUsage;
            return a == "--help" ? 0 : 2;
        }
    }
    if (!report_dir.empty()) {
        // The directory must exist before the first crawl, which saves its screenshots there while
        // it plays. Without --report, base.shots stays empty and no screenshots are taken.
        std::filesystem::create_directories(report_dir / "screens");
        base.shots = report_dir / "screens";
    }
    std::vector<crawl::Result> results;
    bool failed = false;
    // Runs seeds first to first + seeds - 1: --first-seed 5 with --seeds 3 plays 5, 6 and 7.
    for (long s = first; s < first + seeds; ++s) {
        crawl::Options o = base;
        o.seed = std::uint32_t(s);
        results.push_back(crawl::run(o));
        const auto& r = results.back();
        std::cerr << "geoquiz-crawl: seed " << s << ": " << r.events << " events, " << (r.failure ? "FAILED" : "ok") << "\n";
        if (r.failure) std::cerr << *r.failure << "\n", failed = true;
    }
    std::string text = crawl::report(results);
    if (!report_dir.empty()) {
        std::ofstream(report_dir / "report.txt") << text;
        crawl::write_contact_sheet(results, report_dir / "index.html");
    } else {
        std::cout << text;
    }
    if (require) {
        // Coverage is the union over the seeds, so no single seed has to reach everything. Faults
        // are added up instead: the same fault met by two seeds counts twice. Without
        // --accessibility the sum stays 0.
        std::set<std::string> screens, popups;
        std::size_t faults = 0;
        for (auto& r : results) {
            screens.insert(r.screens.begin(), r.screens.end());
            popups.insert(r.popups.begin(), r.popups.end());
            faults += r.accessibility.size();
        }
        if (screens.size() < crawl::all_screens().size() || popups.size() < crawl::all_popups().size()) {
            std::cerr << "geoquiz-crawl: not every screen and popup kind was reached (see the report)\n";
            failed = true;
        }
        if (faults) {
            std::cerr << "geoquiz-crawl: " << faults << " accessibility fault(s) (see the report)\n";
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
