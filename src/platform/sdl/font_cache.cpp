// Font files and open fonts.
#include "platform/sdl/font_cache.h"

#include <cstdio>

#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/text_raster.h"

namespace platform::sdl {

namespace {

// Indexed by style as `data_` and `tried_` are: 0 regular, 1 bold.
constexpr const char* kFontFiles[2] = {"fonts/NotoSans-Regular.ttf", "fonts/NotoSans-Bold.ttf"};

}  // namespace

FontCache::~FontCache() {
    // Runs before the members are destroyed, so the fonts close while the bytes in `data_` still
    // exist.
    for (auto& [key, f] : fonts_) close_font(f.font);
}

const std::string& FontCache::data(bool bold) {
    int style = bold ? 1 : 0;
    if (!tried_[style]) {
        // Set before the attempt, so that a failure too is final: later calls return the empty
        // string without reading or reporting again.
        tried_[style] = true;
        std::string error;
        if (ensure_media_libraries(error)) {
            if (auto read = assets_.read_file(kFontFiles[style])) data_[style] = std::move(*read);
        }
        if (data_[style].empty())
            std::fprintf(stderr, "geoquiz: cannot load font '%s'%s%s\n", kFontFiles[style], error.empty() ? "" : ": ",
                         error.c_str());
    }
    return data_[style];
}

TTF_Font* FontCache::get(bool bold, int px, std::uint64_t frame) {
    auto key = std::make_pair(bold, px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        it->second.last_used = frame;
        return it->second.font;
    }
    const std::string& bytes = data(bold);
    if (bytes.empty()) return nullptr;
    TTF_Font* f = open_font(bytes, px);
    // A failed open is not stored, so the next call for this key tries again.
    if (!f) return nullptr;
    fonts_[key] = {f, frame};
    return f;
}

void FontCache::touch(bool bold, int px, std::uint64_t frame) {
    if (auto f = fonts_.find({bold, px}); f != fonts_.end()) f->second.last_used = frame;
}

void FontCache::evict(std::uint64_t keep_after) {
    std::erase_if(fonts_, [&](auto& kv) {
        // With `keep_after` 10, a font last used at 10 is closed and one used at 11 stays;
        // pointers `get` returned for closed fonts are then dead.
        if (kv.second.last_used > keep_after) return false;
        close_font(kv.second.font);
        return true;
    });
}

}  // namespace platform::sdl
