// How the process hands memory back to the system.
#pragma once

namespace platform {

// Large blocks (decoded pictures, rendered text, the graphics driver's textures) come and go as
// screens change. Called once at start, before any thread: from then on each such block is mapped
// on its own and returned to the system when freed, instead of staying in the heap; and each
// thread's heap starts with room to grow into, rather than growing a page at a time.
void return_large_blocks_when_freed();

// Hands the free pages inside the heap back to the system: after a screen's worth of text and
// pictures has gone, they would otherwise stay with the process. Done on a thread of its own; the
// caller does not wait.
void return_free_heap_pages();

}  // namespace platform
