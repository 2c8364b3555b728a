// The crawler's adverts: the simulated services with the crawler's dice for policies. Units load
// after a few frames and fill three times in four (never offline); a shown advert ends by itself
// within a second, any of its ways, unless the crawler's back key closes it first.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ads/sim_ads.h"
#include "platform/engine/engine.h"

namespace crawl {

// `roll(n)` gives 0 .. n-1 from the crawl's seed, so a seed replays its adverts too.
inline platform::ads::SimSettings crawl_ads(std::function<int(int)> roll) {
    using platform::ads::Ending;
    using platform::ads::Finish;
    platform::ads::SimSettings s;
    s.advert_seconds = 5;
    s.secondary_retry_seconds = 0;  // the secondary service asks again at once, as a busy one does
    s.policy.load_seconds = [roll](const std::string&) { return (1 + roll(90)) * platform::Engine::kFrameSeconds; };
    s.policy.fills = [roll](const std::string&) { return roll(4) != 0; };
    s.policy.ending = [roll](const std::string&) -> std::optional<Ending> {
        static constexpr Finish kWays[] = {Finish::Earned, Finish::Closed, Finish::Failed};
        const double after = roll(60) * platform::Engine::kFrameSeconds;
        const Finish how = kWays[roll(3)];
        return Ending{after, how, roll(2) == 0};
    };
    return s;
}

}  // namespace crawl
