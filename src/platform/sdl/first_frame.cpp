// The first-frame report of start benchmarks.
#include "platform/sdl/first_frame.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::sdl {

// Does its work inside one call_once, so later frames pay only for checking the flag, and the
// environment variable counts only as it stands at the first call.
void report_first_frame() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("GEOQUIZ_REPORT_FIRST_FRAME")) return;
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        std::fprintf(stderr, "first frame %lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    });
}

}  // namespace platform::sdl
