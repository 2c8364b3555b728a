// Writes an opaque ARGB8888 image as a PNG, fast rather than small.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>

namespace platform::sdl {

// False, with `error`, when the file cannot be written.
bool write_png(const SDL_Surface& image, const std::filesystem::path& out, std::string& error);

// Starts the threads the writer deflates on, ahead of the first image.
void start_png_threads();

}  // namespace platform::sdl
