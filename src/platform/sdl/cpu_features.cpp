#include "platform/sdl/cpu_features.h"

#include <SDL.h>

#include <mutex>

namespace platform::sdl {

void detect_cpu_features() {
    static std::once_flag once;
    std::call_once(once, [] { SDL_HasSSE2(); });  // any question about one feature detects them all
}

}  // namespace platform::sdl
