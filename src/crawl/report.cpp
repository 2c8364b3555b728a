// The crawl's report: what each seed did, coverage over all seeds, taps never possible,
// accessibility faults, and the contact sheet of screenshots.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "crawl/crawler.h"

namespace crawl {

// Merges the results of several seeds into one text report and one HTML page of screenshots. Both
// functions walk the results in the order given. Sets are joined, so a screen reached by one seed
// counts as reached for the whole crawl, and maps keep the first entry for a key. The ordered
// containers make the output follow the names, not the order of discovery.
std::string report(const std::vector<Result>& results) {
    std::ostringstream r;
    std::set<std::string> screens, popups, targets, possible;
    std::map<std::string, std::pair<std::string, std::string>> faults;  // object -> its first fault, where
    int failures = 0;
    r << "Crawl of " << results.size() << " seed(s)\n\n";
    for (const Result& s : results) {
        r << "seed " << s.seed << " (" << start_name(s.start) << ", " << (s.online ? "online" : "offline") << "): " << s.events
          << " events, " << s.runs << " run(s), worst frame " << s.worst_frame_ms << " ms at " << s.worst_frame_event << "\n";
        // The comma puts the count under the same if, so failures counts the seeds that failed.
        if (s.failure) r << "  FAILED: " << *s.failure << "\n", ++failures;
        screens.insert(s.screens.begin(), s.screens.end());
        popups.insert(s.popups.begin(), s.popups.end());
        targets.insert(s.tap_targets.begin(), s.tap_targets.end());
        possible.insert(s.possible_taps.begin(), s.possible_taps.end());
        // emplace leaves an existing entry alone, so an object faulted on two screens is listed
        // and counted once, with the first fault found.
        for (auto& f : s.accessibility) faults.emplace(f.object, std::make_pair(f.fault, f.where));
    }
    auto reached = [&](const char* what, const std::vector<std::string>& all, const std::set<std::string>& got) {
        r << "\n" << what << " reached: " << got.size() << " of " << all.size() << "\n";
        for (auto& x : all) r << "  " << (got.count(x) ? "yes " : "NO  ") << x << "\n";
    };
    reached("Screens", all_screens(), screens);
    reached("Popup kinds", all_popups(), popups);
    std::vector<std::string> never;
    // set_difference needs both ranges sorted, which std::set guarantees. Targets {A, B, C} with
    // possible {A, C} leave B.
    std::set_difference(targets.begin(), targets.end(), possible.begin(), possible.end(), std::back_inserter(never));
    r << "\nTaps never possible (buttons never shown and uncovered): " << never.size() << "\n";
    for (auto& n : never) r << "  " << n << "\n";
    r << "\nAccessibility faults: " << faults.size() << "\n";
    for (auto& [object, f] : faults) r << "  " << object << ": " << f.first << " (on " << f.second << ")\n";
    r << "\nFailures: " << failures << "\n";
    return r.str();
}

void write_contact_sheet(const std::vector<Result>& results, const std::filesystem::path& file) {
    std::map<std::string, std::filesystem::path> shots;
    for (const Result& s : results)
        for (auto& [key, path] : s.shots) shots.emplace(key, path);  // the first seed that reached it
    std::ofstream out(file);
    out << "<!doctype html>\n<meta charset=\"utf-8\"><title>Crawl: screens reached</title>\n"
           "<style>body{font-family:sans-serif;display:flex;flex-wrap:wrap;gap:12px}"
           "figure{margin:0;width:216px}img{width:216px;height:384px;border:1px solid #888}"
           "figcaption{font-size:12px}</style>\n";
    // Image paths are written relative to the page's own folder, so page and images can move
    // together.
    for (auto& [key, path] : shots)
        out << "<figure><img src=\"" << std::filesystem::relative(path, file.parent_path()).string() << "\"><figcaption>" << key
            << "</figcaption></figure>\n";
}

}  // namespace crawl
