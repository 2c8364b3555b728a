// Room on one large texture for many small images. A graphics driver charges most for switching
// textures between draws, so text, corner masks and icons share one and draw as one batch.
#pragma once

#include <optional>
#include <vector>

namespace platform::sdl {

struct AtlasRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Shelves of rows stacked from the top, each as tall as the first item put on it (rounded up);
// items sit left to right on a shelf, and freed spans are merged and reused.
class AtlasSpace {
public:
    explicit AtlasSpace(int size) : size_(size) {}

    int size() const { return size_; }
    std::optional<AtlasRect> allocate(int w, int h);
    // `r` must be a rectangle allocate() gave and not yet released.
    void release(const AtlasRect& r);
    void clear();

private:
    struct Span {
        int x, end;
    };
    struct Shelf {
        int y = 0, h = 0;
        int items = 0;
        std::vector<Span> free;  // sorted, disjoint, never adjacent
    };
    static std::optional<int> take(Shelf& s, int w);

    int size_;
    int top_ = 0;  // rows in use by shelves
    std::vector<Shelf> shelves_;
};

}  // namespace platform::sdl
