// Driving the simulated advertising services from scripts.
#include "app/ads_commands.h"

#include <charconv>
#include <cmath>

#include "app/automation.h"
#include "app/decimal.h"
#include "platform/ads/advertising.h"
#include "platform/ads/sim_ads.h"

namespace app {

namespace {
// Game time `ads wait-loaded` waits at most unless told: far more than any load takes.
constexpr double kDefaultWaitLimit = 60, kLongestWait = 3600;

// Null both when the engine has no advertising services and when the primary one is not simulated,
// so callers must check. The lookup goes through the primary, yet the object found also takes
// commands for the secondary.
platform::ads::SimAds* sim_of(platform::Engine& engine) {
    auto* ads = engine.services().advertising;
    return ads ? platform::ads::simulated(ads->primary) : nullptr;
}
std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (auto& i : items) s += (s.empty() ? "" : ", ") + i;
    return s;
}
}  // namespace

// The subcommand is read from w[1] and its arguments from w[2] on. Every failure returns through
// bad(), so message is written only along with kExitScript; on kExitOk it keeps what the caller
// had in it.
int run_ads_command(const std::vector<std::string>& w, platform::Engine& engine, const std::function<bool(double)>& frames,
                    std::string& message) {
    auto bad = [&](const std::string& why) {
        message = why;
        return int(kExitScript);
    };
    const std::string usage = "ads needs fill SERVICE UNIT on|off, finish earned|closed|skipped|failed or wait-loaded [SECONDS]";
    if (w.size() < 2) return bad(usage);
    platform::ads::SimAds* sim = sim_of(engine);
    if (!sim) return bad("ads: the advertising services are not the simulated ones");
    const std::string& what = w[1];

    if (what == "fill") {
        if (w.size() != 5 || (w[2] != "primary" && w[2] != "secondary") || (w[4] != "on" && w[4] != "off"))
            return bad("ads fill needs SERVICE UNIT on|off (SERVICE primary or secondary)");
        auto service = w[2] == "primary" ? platform::ads::Service::Primary : platform::ads::Service::Secondary;
        // A false result is reported as an unknown unit or placement. The comparison with "on" is
        // enough here because the check above let through only "on" and "off".
        if (!sim->set_fill(service, w[3], w[4] == "on"))
            return bad(w[2] == "primary" ? "ads fill: the primary service has no unit " + w[3]
                                         : "ads fill: the secondary service has no placement " + w[3]);
        return kExitOk;
    }
    if (what == "finish") {
        using platform::ads::Finish;
        if (w.size() != 3) return bad("ads finish needs earned, closed, skipped or failed");
        Finish how;
        if (w[2] == "earned") how = Finish::Earned;
        else if (w[2] == "closed" || w[2] == "skipped") how = Finish::Closed;
        else if (w[2] == "failed") how = Finish::Failed;
        else return bad("ads finish needs earned, closed, skipped or failed");
        if (!sim->finish(how)) return bad("ads finish: no advert on screen");
        return kExitOk;
    }
    if (what == "wait-loaded") {
        double limit = kDefaultWaitLimit;
        const char* usage_of_wait = "ads wait-loaded needs nothing or SECONDS from 0 to 3600";
        if (w.size() > 3) return bad(usage_of_wait);
        if (w.size() == 3) {
            // Written as a negated range so that NaN, which fails every comparison, is refused too
            // and never reaches lround.
            if (!parse_decimal(w[2], limit) || !(limit >= 0 && limit <= kLongestWait))
                return bad(usage_of_wait);
        }
        // The limit counts game frames, not wall-clock time: were a frame 0.02 s, 60 s would give
        // 3000.
        const long most = std::lround(limit / platform::Engine::kFrameSeconds);
        // Loading is tested before the limit, so a load completed by the last allowed frame still
        // succeeds. With 0 seconds no frame runs, and the command passes only if nothing is
        // pending.
        for (long frame = 0; !sim->not_loaded().empty(); ++frame) {
            if (frame >= most) {
                // A given limit is echoed as typed, since int() would show 0.5 as 0.
                return bad("ads wait-loaded: still not loaded after " + (w.size() == 3 ? w[2] : std::to_string(int(limit))) +
                           " s: " + joined(sim->not_loaded()) +
                           (engine.services().device.internet_reachable() ? "" : " (the device is offline)"));
            }
            // A false from frames ends the wait without an error, even with adverts still
            // unloaded.
            if (!frames(platform::Engine::kFrameSeconds)) return kExitOk;
        }
        return kExitOk;
    }
    return bad(usage);
}

// Gives JSON null when the services are not simulated.
nlohmann::json ads_dump(platform::Engine& engine) {
    auto* sim = sim_of(engine);
    return sim ? sim->dump() : nlohmann::json();
}

}  // namespace app
