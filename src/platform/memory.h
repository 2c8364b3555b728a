// How the process hands memory back to the system.
#pragma once

namespace platform {

// Large blocks (decoded pictures, rendered text, the graphics driver's textures) come and go as
// screens change. Called once at start, before any thread: from then on each such block is mapped
// on its own and returned to the system when freed, instead of staying in the heap.
void return_large_blocks_when_freed();

}  // namespace platform
