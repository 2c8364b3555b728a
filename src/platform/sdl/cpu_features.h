// SDL's detection of the processor's features, done once before our threads use SDL.
#pragma once

namespace platform::sdl {

// SDL works out the processor's features the first time anything asks, and not safely on two
// threads at once: one can find the work marked done while it is not, and store an empty set for
// good. SDL then believes there is no SSE2, has no audio format converters (its x86-64 build has
// only SSE2 ones), and every sound clip the mixer must convert fails to load. So the media
// libraries' set-up and opening sound call this first, before any worker of ours starts; calls
// on two threads at once wait for the first.
void detect_cpu_features();

}  // namespace platform::sdl
