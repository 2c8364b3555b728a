// The preference journal: a ring of checksummed records in a shared file mapping.
#include "platform/store/store_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::journal {
namespace {

constexpr std::size_t kAlign = 8;
constexpr std::size_t kCrcAt = offsetof(RecordHeader, crc);
// A reset entry: its value, then its key length in 16 bits, then the key.
constexpr std::size_t kResetEntryBytes = sizeof(std::int32_t) + sizeof(std::uint16_t);

// Eight tables, so that eight bytes take one step (slicing by 8): every write checksums its
// record, and one table lookup per byte in a dependent chain was a sixth of a write's time.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_crc_tables() {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
    return t;
}
constexpr auto kCrcTables = make_crc_tables();

constexpr std::uint64_t align_up(std::uint64_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// The checksum of a record (or of a padding header) as stored, its crc field counted as zero.
std::uint32_t record_crc(const unsigned char* record, std::size_t length) {
    static constexpr unsigned char zeros[4] = {};
    std::uint32_t crc = crc32(record, kCrcAt);
    crc = crc32(zeros, sizeof zeros, crc);
    return crc32(record + kCrcAt + 4, length - kCrcAt - 4, crc);
}

#ifndef __EMSCRIPTEN__
std::uint64_t load(const std::uint64_t& field) {
    return std::atomic_ref(const_cast<std::uint64_t&>(field)).load(std::memory_order_acquire);
}

void store(std::uint64_t& field, std::uint64_t value) {
    std::atomic_ref(field).store(value, std::memory_order_release);
}
#else
// The browser build's C++ library has no atomic_ref; the compiler's builtins do the same.
std::uint64_t load(const std::uint64_t& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
void store(std::uint64_t& field, std::uint64_t value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }
#endif

// The changes a reset record stands for: a clear, then its `count` entries as sets. False when
// the entries do not fill the payload exactly.
bool read_reset(std::string_view payload, std::int32_t count, std::vector<Change>& out) {
    out.push_back({Op::clear, 0, {}});
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t value;
        std::uint16_t key_bytes;
        if (payload.size() < kResetEntryBytes) return false;
        std::memcpy(&value, payload.data(), sizeof value);
        std::memcpy(&key_bytes, payload.data() + sizeof value, sizeof key_bytes);
        payload.remove_prefix(kResetEntryBytes);
        if (payload.size() < key_bytes) return false;
        out.push_back({Op::set, value, std::string(payload.substr(0, key_bytes))});
        payload.remove_prefix(key_bytes);
    }
    return payload.empty();
}

// Reads the valid records from `from` up to `to`; stops at the first one that is not.
void read_records(const unsigned char* ring, std::size_t ring_bytes, std::uint64_t from, std::uint64_t to,
                  std::vector<Change>& out, std::vector<std::size_t>* offsets, std::uint64_t& end, bool& torn) {
    std::uint64_t at = from;
    torn = false;
    while (at < to) {
        const std::size_t phys = at % ring_bytes;
        const std::size_t rest = ring_bytes - phys;
        if (rest < sizeof(RecordHeader)) {  // too little for a header: skipped by the writer too
            at += rest;
            continue;
        }
        RecordHeader h;
        std::memcpy(&h, ring + phys, sizeof h);
        if (h.position != at) break;
        if (h.magic == kPaddingMagic) {
            if (h.length != rest || record_crc(ring + phys, sizeof h) != h.crc) break;
            at += rest;
            continue;
        }
        if (h.magic != kRecordMagic || h.length != align_up(sizeof h + h.key_bytes) || h.length > rest ||
            at + h.length > to || h.op < static_cast<std::uint8_t>(Op::set) || h.op > kResetOp ||
            record_crc(ring + phys, h.length) != h.crc)
            break;
        const std::string_view key(reinterpret_cast<const char*>(ring + phys + sizeof h), h.key_bytes);
        const std::size_t before = out.size();
        if (h.op != kResetOp) {
            out.push_back({static_cast<Op>(h.op), h.value, std::string(key)});
        } else if (!read_reset(key, h.value, out)) {
            out.resize(before);
            break;
        }
        if (offsets) offsets->insert(offsets->end(), out.size() - before, kHeaderBytes + phys);
        at += h.length;
    }
    if (at > to) at = to;  // a skipped tail counts only up to what was published
    torn = at < to;
    end = at;
}

}  // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(data);
    const auto& t = kCrcTables;
    crc = ~crc;
    if constexpr (std::endian::native == std::endian::little) {
        for (; size >= 8; p += 8, size -= 8) {
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + 4, 4);
            lo ^= crc;
            crc = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
                  t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
        }
    }
    for (; size > 0; ++p, --size) crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

Scan scan(const unsigned char* file, std::size_t size) {
    Scan s;
    Header h{};
    std::memcpy(&h, file, std::min(size, sizeof h));
    static constexpr Header zero{};
    if (std::memcmp(&h, &zero, sizeof h) == 0) return s;  // what a crash while creating leaves
    s.state = Scan::State::bad;
    if (size < kHeaderBytes) {
        s.problem = "it is " + std::to_string(size) + " bytes long, shorter than its header page";
        return s;
    }
    if (h.magic != kMagic) {
        s.problem = "it is not a preferences journal";
        return s;
    }
    if (h.version != kVersion) {
        s.problem = "unknown version " + std::to_string(h.version);
        return s;
    }
    if (h.ring_bytes < kMinRingBytes || h.ring_bytes % kAlign != 0 || kHeaderBytes + h.ring_bytes != size) {
        s.problem = "its size does not match its header";
        return s;
    }
    if (h.applied > h.written || h.written - h.applied > h.ring_bytes || h.committing > h.written) {
        s.problem = "its offsets are inconsistent";
        return s;
    }
    s.state = Scan::State::valid;
    s.applied = h.applied;
    s.written = h.written;
    read_records(file + kHeaderBytes, h.ring_bytes, h.applied, h.written, s.changes, &s.offsets, s.end, s.torn);
    if (h.committing > h.applied && s.end < h.committing) {
        // The database may hold changes past the records that survived: replaying those could
        // put older values back over newer ones.
        s.interrupted = true;
        s.changes.clear();
        s.offsets.clear();
    }
    return s;
}

Journal::Journal(unsigned char* map, std::size_t size, int fd)
    : map_(map), map_bytes_(size), ring_bytes_(size - kHeaderBytes), fd_(fd) {}

Journal::~Journal() {
    munmap(map_, map_bytes_);
    close(fd_);
}

namespace {

// Reads `size` bytes at `from` with read(), not through a mapping: reading a hole of a sparse
// file on a full disk must not fault.
bool read_at(int fd, unsigned char* out, std::size_t from, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, out + done, size - done, static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // shrunk under us
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

struct FreeBytes {
    void operator()(unsigned char* p) const { std::free(p); }
};
using FileImage = std::unique_ptr<unsigned char, FreeBytes>;

// The file as scan() sees it: its header page, and of the ring only the bytes from the applied
// mark to a record header past the written one, which is all scan() looks at; the rest reads as
// zeros. A journal is mostly space kept for bursts, and reading all of it at every start is what
// made opening the store slow. Null (with errno) when the file cannot be read.
FileImage read_for_scan(int fd, std::size_t size) {
    // Zeroed memory of this size comes straight from the system and costs nothing until touched.
    FileImage image(static_cast<unsigned char*>(std::calloc(size, 1)));
    if (!image) {
        errno = ENOMEM;
        return nullptr;
    }
    unsigned char* bytes = image.get();
    if (!read_at(fd, bytes, 0, std::min(size, kHeaderBytes))) return nullptr;
    if (size <= kHeaderBytes) return image;
    Header h{};
    std::memcpy(&h, bytes, sizeof h);
    const std::size_t ring_bytes = size - kHeaderBytes;
    // Offsets scan() will refuse need nothing more.
    if (h.ring_bytes != ring_bytes || h.applied > h.written || h.written - h.applied > ring_bytes) return image;
    const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(h.written - h.applied + sizeof(RecordHeader), ring_bytes));
    const std::size_t start = static_cast<std::size_t>(h.applied % ring_bytes);
    const std::size_t first = std::min(span, ring_bytes - start);
    unsigned char* ring = bytes + kHeaderBytes;
    if (!read_at(fd, ring + start, kHeaderBytes + start, first)) return nullptr;
    if (span > first && !read_at(fd, ring, kHeaderBytes, span - first)) return nullptr;  // around the ring's end
    return image;
}

// Reserves every block of the first `size` bytes; returns 0 or the error number.
int reserve(int fd, std::size_t size) {
    int rc;
    do rc = posix_fallocate(fd, 0, static_cast<off_t>(size));
    while (rc == EINTR);
    return rc;
}

// Writes zeros over the file for real: no record of an older file is left in the ring, and no
// first store into a page has to convert the reserved block in the middle of a frame.
int write_zeros(int fd, std::size_t size) {
    const std::vector<char> zeros(64 * 1024, 0);
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min(zeros.size(), size - at);
        const ssize_t w = pwrite(fd, zeros.data(), n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w == 0 ? ENOSPC : errno;
        at += static_cast<std::size_t>(w);
    }
    return 0;
}

}  // namespace

Journal::Opened Journal::open(const std::filesystem::path& file, std::size_t new_file_bytes) {
    Opened result;
    auto error = [&](const char* doing, int code) {
        result.error = std::string(doing) + " " + file.string() + ": " + std::strerror(code);
        return std::move(result);
    };
    // Never through a link (it would write over another file), never anything but a plain file
    // (a pipe would block the open).
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // A new journal is made under another name and renamed into place once its header is
    // written, so a journal that is empty or cut short was damaged after it was made.
    std::filesystem::path making = file;
    making += ".new";
    bool made = false;
    int fd = ::open(file.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        unlink(making.c_str());  // left by a game stopped while making one
        fd = ::open(making.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        made = fd >= 0;
    }
    if (fd < 0) return error("cannot open", errno);
    auto fail = [&](const char* doing, int code, bool remove) {
        close(fd);
        // A journal that cannot be used is removed: a partial one would only hold the disk's last room.
        if (remove || made) unlink((made ? making : file).c_str());
        return error(doing, code);
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail("cannot read", errno, false);
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        result.error = file.string() + " is not a plain file";
        return result;
    }
    std::size_t size = static_cast<std::size_t>(st.st_size);
    Scan found;
    if (size > 0) {
        const FileImage bytes = read_for_scan(fd, size);
        if (!bytes) return fail("cannot read", errno, false);
        found = scan(bytes.get(), size);
    } else if (!made) {
        // Cut to nothing (a power cut while it was made or extended): whatever it held is gone.
        found.state = Scan::State::bad;
        found.problem = "it is empty, so any changes it held are lost";
    }
    if (found.state == Scan::State::valid) {
        result.leftover = found.changes;
        if (const int rc = reserve(fd, size); rc != 0) {
            // Its changes are still wanted: the caller saves them, then removes the file.
            result.file_kept = !found.changes.empty();
            if (!result.file_kept) unlink(file.c_str());
            close(fd);
            return error("cannot reserve room for", rc);
        }
    } else {
        if (found.state == Scan::State::bad)
            result.notes.push_back("preferences journal " + file.string() + " has a bad header (" + found.problem +
                                   "); started a new one");
        size = std::max(kHeaderBytes + kMinRingBytes, new_file_bytes / kAlign * kAlign);
        if (ftruncate(fd, 0) != 0) return fail("cannot create", errno, true);
        if (const int rc = reserve(fd, size); rc != 0) return fail("cannot reserve room for", rc, true);
        if (const int rc = write_zeros(fd, size); rc != 0) return fail("cannot create", rc, true);
        found = Scan{};
        found.state = Scan::State::valid;
    }
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return fail("cannot map", errno, false);
    auto* bytes = static_cast<unsigned char*>(map);
    Header& h = *reinterpret_cast<Header*>(bytes);
    if (h.magic != kMagic) {
        h = Header{kMagic, kVersion, static_cast<std::uint32_t>(size - kHeaderBytes), 0, 0, 0};
        if (made && rename(making.c_str(), file.c_str()) != 0) {
            const int code = errno;
            munmap(map, size);
            return fail("cannot create", code, true);
        }
    } else if (found.interrupted) {
        result.notes.push_back("preferences journal " + file.string() +
                               " was cut short while its changes were being saved (a power cut?); the changes of the "
                               "last moments before it are lost");
        store(h.applied, found.end);
        store(h.written, found.end);
        store(h.committing, found.end);
    } else if (found.torn) {
        // A reset is one record however many changes it reads back as.
        const std::size_t records = static_cast<std::size_t>(
            std::unique(found.offsets.begin(), found.offsets.end()) - found.offsets.begin());
        result.notes.push_back("preferences journal " + file.string() + " has a damaged record; kept the " +
                               std::to_string(records) + (records == 1 ? " change" : " changes") + " before it");
        store(h.written, found.end);
    }
    // First stores into a page fault; take those now rather than during a frame. One call takes
    // them all where the kernel can; otherwise a store into every page.
#ifdef MADV_POPULATE_WRITE
    const bool populated = madvise(map, size, MADV_POPULATE_WRITE) == 0;
#else
    const bool populated = false;
#endif
    for (std::size_t at = 0; !populated && at < size; at += kHeaderBytes) {
        auto* p = reinterpret_cast<volatile unsigned char*>(bytes + at);
        *p = *p;
    }
    result.journal.reset(new Journal(bytes, size, fd));
    result.journal->end_ = load(h.written);
    return result;
}

std::vector<Change> Journal::read_only(const std::filesystem::path& file, std::vector<std::string>& notes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    std::vector<Change> changes;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        if (const FileImage bytes = read_for_scan(fd, size)) {
            Scan found = scan(bytes.get(), size);
            if (found.state == Scan::State::valid) {
                changes = std::move(found.changes);
                if (found.torn)
                    notes.push_back("preferences journal " + file.string() +
                                    " has a damaged record; read the changes before it");
            }
        }
    }
    close(fd);
    return changes;
}

Append Journal::append(Op op, std::string_view key, std::int32_t value) {
    return write(static_cast<std::uint8_t>(op), key, value);
}

Append Journal::append_reset(const std::map<std::string, std::int32_t>& kept) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : kept) {
        if (key.size() > kMaxKeyBytes) return Append::too_long;
        bytes += kResetEntryBytes + key.size();
    }
    if (bytes > kMaxKeyBytes) return Append::too_long;
    std::string payload;
    payload.reserve(bytes);
    for (const auto& [key, value] : kept) {
        const auto key_bytes = static_cast<std::uint16_t>(key.size());
        payload.append(reinterpret_cast<const char*>(&value), sizeof value);
        payload.append(reinterpret_cast<const char*>(&key_bytes), sizeof key_bytes);
        payload += key;
    }
    return write(kResetOp, payload, static_cast<std::int32_t>(kept.size()));
}

Append Journal::write(std::uint8_t op, std::string_view key, std::int32_t value) {
    if (key.size() > ring_bytes_ / 4 || key.size() > kMaxKeyBytes) return Append::too_long;
    const std::uint64_t need = align_up(sizeof(RecordHeader) + key.size());
    std::uint64_t at = end_;
    const std::size_t rest = ring_bytes_ - at % ring_bytes_;
    const std::size_t skip = rest < need ? rest : 0;
    if (at + skip + need - load(header().applied) > ring_bytes_) return Append::full;
    unsigned char* ring = map_ + kHeaderBytes;
    if (skip >= sizeof(RecordHeader)) {
        RecordHeader pad{kPaddingMagic, static_cast<std::uint32_t>(skip), at, 0, 0, 0, 0, 0, 0};
        pad.crc = record_crc(reinterpret_cast<const unsigned char*>(&pad), sizeof pad);
        std::memcpy(ring + at % ring_bytes_, &pad, sizeof pad);
    }
    at += skip;
    unsigned char* p = ring + at % ring_bytes_;
    RecordHeader h{kRecordMagic, static_cast<std::uint32_t>(need), at, 0, op, 0,
                   static_cast<std::uint16_t>(key.size()), value, 0};
    std::memcpy(p, &h, sizeof h);
    if (!key.empty()) std::memcpy(p + sizeof h, key.data(), key.size());
    std::memset(p + sizeof h + key.size(), 0, need - sizeof h - key.size());
    h.crc = record_crc(p, need);
    std::memcpy(p + kCrcAt, &h.crc, sizeof h.crc);
    end_ = at + need;
    store(header().written, end_);
    return Append::done;
}

std::uint64_t Journal::pending(std::vector<Change>& out) const {
    std::uint64_t end = 0;
    bool torn = false;
    // Only the writer writes records, and only past `written`: what lies before it is final.
    read_records(map_ + kHeaderBytes, ring_bytes_, load(header().applied), load(header().written), out, nullptr, end,
                 torn);
    return end;
}

std::uint64_t Journal::applied() const { return load(header().applied); }

bool Journal::begin_commit(std::uint64_t end) {
    store(header().committing, end);
    // Only the header page: the records need not be on the disk (see Scan::interrupted).
    return msync(map_, kHeaderBytes, MS_SYNC) == 0;
}

void Journal::mark_applied(std::uint64_t end) { store(header().applied, end); }

}  // namespace platform::journal
