// PNG writing with libpng.
#include "platform/sdl/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace platform::sdl {

// Fast rather than small: the lowest compression level and no row filters take about a fifth of
// the time of the defaults, for a file about an eighth larger.
bool write_png(const SDL_Surface& s, const std::filesystem::path& out, std::string& error) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(out.string().c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot write " + out.string();
        return false;
    }
    // Large writes: the stream's default buffer would make this a thousand system calls.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot write " + out.string() + ": out of memory";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(s.h));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + out.string();
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.w), static_cast<png_uint_32>(s.h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // ARGB8888 lies in memory as B, G, R, A on little-endian machines; the canvas is opaque, so the
    // fourth byte is dropped.
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < s.h; ++y) rows[y] = static_cast<png_bytep>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = "cannot write " + out.string();
        return false;
    }
    return true;
}

}  // namespace platform::sdl
