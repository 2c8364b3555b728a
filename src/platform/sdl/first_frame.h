// For start benchmarks: the moment the first frame is out, from the game and the reference alike.
#pragma once

namespace platform::sdl {

// With GEOQUIZ_REPORT_FIRST_FRAME set, the first call prints "first frame NS" (nanoseconds since
// the epoch) to stderr; every other call, and any call without it, does nothing.
void report_first_frame();

}  // namespace platform::sdl
