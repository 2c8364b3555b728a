// PNG writing: the rows are deflated in bands on several threads, joined into one zlib stream, and
// written in chunks by hand.
#include "platform/sdl/png_writer.h"
#include "platform/sdl/round_threads.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace platform::sdl {

namespace {

constexpr unsigned kMaxThreads = 8;
// Some rows of a screen take longer than others; with several bands each, a thread that is done
// early takes another band instead of waiting for the slowest.
constexpr int kBandsPerThread = 4;
// Fewer rows than this per band and the restarted dictionary costs more than the band saves.
constexpr int kMinBandRows = 32;
// A chunk holds at most 2^31 - 1 bytes. Bands are kept to half that, so each fits in one even
// where deflate cannot compress (it adds well under a percent then).
constexpr std::size_t kMaxChunkBytes = 0x7fffffff;
constexpr std::size_t kMaxBandBytes = std::size_t(1) << 30;
// Rows are converted this many bytes at a time, so deflate reads them while they are still in the cache.
constexpr std::size_t kStepBytes = 128 * 1024;

// ARGB8888 is a 32-bit word per pixel: B, G, R, A in memory on little-endian machines, A, R, G, B on
// big-endian ones. The canvas is opaque, so alpha is dropped.
constexpr int kRed = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 2 : 1;
constexpr int kGreen = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 1 : 2;
constexpr int kBlue = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0 : 3;

enum class Outcome { Done, OutOfMemory, Failed };

struct Band {
    int first_row = 0, end_row = 0;
    // Raw deflate data; band 0 also carries the zlib header in front. Every band but the last ends
    // with a sync flush (byte-aligned, not final), so the bands concatenate into one stream.
    std::vector<unsigned char> deflated;
    uLong adler = 1;  // of this band's uncompressed bytes
    std::size_t raw_bytes = 0;
    uLong crc = 0;    // of `deflated`, joined into the chunk's checksum
    Outcome outcome = Outcome::Failed;
};

struct DeflateEnd {
    z_stream* z;
    ~DeflateEnd() { deflateEnd(z); }
};

// Raw deflate (negative window bits: the zlib wrapper is put around the joined bands), fastest
// level; the header in front of band 0 says so.
int start_deflate(z_stream& z) { return deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }

Outcome deflate_band(const SDL_Surface& s, Band& band, bool first, bool last) {
    const std::size_t row_bytes = 1 + 3 * std::size_t(s.w);
    const int step_rows = static_cast<int>(std::max<std::size_t>(1, kStepBytes / row_bytes));
    std::vector<unsigned char> rows(row_bytes * std::size_t(step_rows));
    band.raw_bytes = row_bytes * std::size_t(band.end_row - band.first_row);
    // Screens compress to a few percent at this level; the buffer doubles when it does not suffice.
    band.deflated.resize(band.raw_bytes / 16 + 1024);
    std::size_t produced = 0;
    if (first) {
        // Deflate with a 32 KiB window, fastest level; the check bits make the 16-bit value a multiple of 31.
        band.deflated[0] = 0x78;
        band.deflated[1] = 0x01;
        produced = 2;
    }

    z_stream z{};
    int rc = start_deflate(z);
    if (rc != Z_OK) return rc == Z_MEM_ERROR ? Outcome::OutOfMemory : Outcome::Failed;
    DeflateEnd end{&z};

    const auto* pixels = static_cast<const unsigned char*>(s.pixels);
    for (int y0 = band.first_row; y0 < band.end_row; y0 += step_rows) {
        const int y1 = std::min(band.end_row, y0 + step_rows);
        unsigned char* o = rows.data();
        for (int y = y0; y < y1; ++y) {
            const unsigned char* p = pixels + std::ptrdiff_t(y) * s.pitch;
            *o++ = 0;  // filter: none
            for (int x = 0; x < s.w; ++x, p += 4, o += 3) {
                o[0] = p[kRed];
                o[1] = p[kGreen];
                o[2] = p[kBlue];
            }
        }
        const auto n = static_cast<uInt>(o - rows.data());
        band.adler = adler32(band.adler, rows.data(), n);
        z.next_in = rows.data();
        z.avail_in = n;
        const int flush = y1 < band.end_row ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (produced == band.deflated.size()) band.deflated.resize(band.deflated.size() * 2);
            // At most a band's worth at a time: deflate counts its room in 32 bits.
            const std::size_t room = std::min<std::size_t>(band.deflated.size() - produced, kMaxBandBytes);
            z.next_out = band.deflated.data() + produced;
            z.avail_out = static_cast<uInt>(room);
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) return Outcome::Failed;
            produced += room - z.avail_out;
            // Room left over means deflate took all the input and, when flushing, put out everything.
            if (rc == Z_STREAM_END || z.avail_out != 0) break;
        }
    }
    band.deflated.resize(produced);
    band.crc = crc32_z(0, band.deflated.data(), produced);
    return Outcome::Done;
}

void put_be32(unsigned char* out, std::uint32_t v) {
    out[0] = static_cast<unsigned char>(v >> 24);
    out[1] = static_cast<unsigned char>(v >> 16);
    out[2] = static_cast<unsigned char>(v >> 8);
    out[3] = static_cast<unsigned char>(v);
}

// A chunk is its length, its type, its data and the CRC-32 of the type and the data.
bool write_chunk_head(std::FILE* f, const char* type, std::size_t length) {
    unsigned char head[8];
    put_be32(head, static_cast<std::uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    return std::fwrite(head, 1, 8, f) == 8;
}

bool write_chunk_tail(std::FILE* f, uLong crc) {
    unsigned char tail[4];
    put_be32(tail, static_cast<std::uint32_t>(crc));
    return std::fwrite(tail, 1, 4, f) == 4;
}

uLong type_crc(const char* type) { return crc32(0, reinterpret_cast<const Bytef*>(type), 4); }

bool write_chunk(std::FILE* f, const char* type, const unsigned char* data, std::size_t n) {
    // crc32 with a null buffer would restart the checksum.
    const uLong crc = n ? crc32_z(type_crc(type), data, n) : type_crc(type);
    return write_chunk_head(f, type, n) && (n == 0 || std::fwrite(data, 1, n, f) == n) && write_chunk_tail(f, crc);
}

// The bands' data in as few chunks as hold it (one, but for huge images); the bands' own
// checksums join into each chunk's.
bool write_image_data(std::FILE* f, const std::vector<Band>& bands) {
    for (std::size_t first = 0, end; first < bands.size(); first = end) {
        std::size_t length = 0;
        uLong crc = type_crc("IDAT");
        for (end = first; end < bands.size() && (end == first || bands[end].deflated.size() <= kMaxChunkBytes - length); ++end) {
            crc = crc32_combine(crc, bands[end].crc, static_cast<z_off_t>(bands[end].deflated.size()));
            length += bands[end].deflated.size();
        }
        if (!write_chunk_head(f, "IDAT", length)) return false;
        for (std::size_t i = first; i < end; ++i)
            if (std::fwrite(bands[i].deflated.data(), 1, bands[i].deflated.size(), f) != bands[i].deflated.size()) return false;
        if (!write_chunk_tail(f, crc)) return false;
    }
    return true;
}

// Kept from one image to the next and started ahead of the first: starting them with each image
// took a screenshot about a millisecond.
RoundThreads& deflaters() {
    static RoundThreads threads;
    return threads;
}

int deflate_threads() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads)); }

// Deflates the image's rows into `bands`, on up to kMaxThreads threads.
Outcome deflate_image(const SDL_Surface& s, std::vector<Band>& bands) {
    const int threads = deflate_threads();
    int count = s.h < 2 * kMinBandRows ? 1 : std::min(threads * kBandsPerThread, s.h / kMinBandRows);
    const std::int64_t rows_per_band_at_most =
        std::max<std::int64_t>(1, std::int64_t(kMaxBandBytes / (1 + 3 * std::size_t(s.w))));
    count = static_cast<int>(std::max<std::int64_t>(count, (s.h + rows_per_band_at_most - 1) / rows_per_band_at_most));
    bands.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bands[i].first_row = static_cast<int>(std::int64_t(s.h) * i / count);
        bands[i].end_row = static_cast<int>(std::int64_t(s.h) * (i + 1) / count);
    }
    // Each thread takes the next band left; the calling thread works too, so bands still get done
    // when a thread cannot be started.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) {
            try {
                bands[i].outcome = deflate_band(s, bands[i], i == 0, i == count - 1);
            } catch (const std::bad_alloc&) {
                bands[i].outcome = Outcome::OutOfMemory;
            }
        }
    };
    deflaters().run(std::min(threads, count), work);
    for (const Band& b : bands)
        if (b.outcome != Outcome::Done) return b.outcome;
    return Outcome::Done;
}

}  // namespace

void start_png_threads() {
    const int n = deflate_threads();
    // The round below makes the threads. A thread's first band also sets up its deflate state and
    // the heap it comes from, page by page: each does that now, once all have arrived (or after a
    // while), so the first image only compresses.
    // Those that arrive first sleep until the rest do: a spinning thread would take a core from
    // the scene loading beside it.
    std::mutex m;
    std::condition_variable all_here;
    int arrived = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    deflaters().run(n, [&] {
        z_stream z{};
        if (start_deflate(z) == Z_OK) deflateEnd(&z);
        std::vector<unsigned char> scratch(2 * kStepBytes, 1);
        [[maybe_unused]] volatile unsigned char kept = scratch[kStepBytes];  // so the buffer is made
        std::unique_lock lock(m);
        if (++arrived == n) {
            all_here.notify_all();
            return;
        }
        all_here.wait_until(lock, until, [&] { return arrived >= n; });
    });
}

// Fast rather than small: the lowest compression level and no row filters take about a fifth of
// the time of the defaults, for a file about an eighth larger.
bool write_png(const SDL_Surface& s, const std::filesystem::path& out, std::string& error) {
    auto fail = [&](const char* why) {
        error = "cannot write " + out.string() + why;
        return false;
    };
    if (s.w <= 0 || s.h <= 0) return fail("");  // a PNG has at least one pixel
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(out.string().c_str(), "wb"), std::fclose);
    if (!file) return fail("");

    std::vector<Band> bands;
    Outcome outcome;
    try {
        outcome = deflate_image(s, bands);
        if (outcome == Outcome::Done) {
            uLong adler = bands[0].adler;
            for (std::size_t i = 1; i < bands.size(); ++i)
                adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bands[i].raw_bytes));
            unsigned char trailer[4];
            put_be32(trailer, static_cast<std::uint32_t>(adler));
            Band& last = bands.back();
            last.deflated.insert(last.deflated.end(), trailer, trailer + 4);
            last.crc = crc32(last.crc, trailer, 4);
        }
    } catch (const std::bad_alloc&) {
        outcome = Outcome::OutOfMemory;
    }
    if (outcome != Outcome::Done) return fail(outcome == Outcome::OutOfMemory ? ": out of memory" : "");

    static const unsigned char signature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
    unsigned char header[13];
    put_be32(header, static_cast<std::uint32_t>(s.w));
    put_be32(header + 4, static_cast<std::uint32_t>(s.h));
    header[8] = 8;    // bits per sample
    header[9] = 2;    // RGB
    header[10] = 0;   // deflate
    header[11] = 0;   // the standard filters (all rows use none)
    header[12] = 0;   // not interlaced
    std::FILE* f = file.get();
    bool ok = std::fwrite(signature, 1, sizeof signature, f) == sizeof signature &&
              write_chunk(f, "IHDR", header, sizeof header) && write_image_data(f, bands) &&
              write_chunk(f, "IEND", nullptr, 0);
    ok = ok && std::fflush(f) == 0 && !std::ferror(f);
    // Closing can still fail on some file systems; it counts as a failed write.
    ok = std::fclose(file.release()) == 0 && ok;
    return ok || fail("");
}

}  // namespace platform::sdl
