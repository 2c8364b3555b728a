// The preference store's write journal: a small file mapped into memory, where the main thread
// appends each change with plain stores and a background thread later copies the changes into the
// SQLite file. A store into a shared file mapping sits in the kernel's page cache as soon as it
// executes, so a change survives the game being killed without the write making any system call.
// It survives a power cut only once the background thread has applied it: the applied mark moves
// past a change only after the database holds it durably. Before each commit the end it will
// reach is put on the disk (`committing`): after a power cut, a journal whose surviving records
// stop short of that end is not replayed, so an older change never overwrites a newer one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::journal {

enum class Op : std::uint8_t { set = 1, remove = 2, clear = 3 };

struct Change {
    Op op;
    std::int32_t value;
    std::string key;
    bool operator==(const Change&) const = default;
};

// File layout, in the device's own byte order (the file never leaves the device): one header
// page, then a ring of records. Offsets are logical: they only grow, and a byte's place in the
// ring is its offset modulo the ring size.
constexpr std::uint64_t kMagic = 0x314c4e524a505147;  // "GQPJRNL1"
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 4096;
constexpr std::size_t kMinRingBytes = 4096;
// The record counts key bytes in 16 bits.
constexpr std::size_t kMaxKeyBytes = UINT16_MAX;

struct Header {
    std::uint64_t magic;
    std::uint32_t version;
    std::uint32_t ring_bytes;  // the file is kHeaderBytes + ring_bytes long
    std::uint64_t applied;     // everything before this offset is durably in the database
    std::uint64_t written;     // end of the last acknowledged record
    // End of the changes a commit in progress covers; the database may hold them all. Files from
    // before this field hold 0 here, which means no commit in progress.
    std::uint64_t committing;
};

constexpr std::uint32_t kRecordMagic = 0x43524751;   // "QGRC"
constexpr std::uint32_t kPaddingMagic = 0x44505147;  // "GQPD": the rest of the ring up to its end is unused

// Followed by the key bytes, then zeros up to `length`. A record never wraps around the ring end:
// the space before the end is covered by a padding record, or skipped when a header would not fit.
struct RecordHeader {
    std::uint32_t magic;
    std::uint32_t length;    // whole record, a multiple of 8 (padding: up to the ring end)
    std::uint64_t position;  // its own logical offset: a record left over from an earlier lap never matches
    std::uint32_t crc;       // CRC-32 of the whole record with this field zero (padding: of the header)
    std::uint8_t op;
    std::uint8_t unused;
    std::uint16_t key_bytes;
    std::int32_t value;
    std::uint32_t reserved;
};
static_assert(sizeof(RecordHeader) == 32);

// The `op` of a reset record, besides the Op values: every key deleted and the entries it carries
// written. Its key bytes hold the entries, each its value (4 bytes), its key length (2 bytes) and
// the key; its value is their count. One record, so a reset is replayed whole or not at all; it
// reads back as a clear followed by one set per entry.
constexpr std::uint8_t kResetOp = 4;

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// What a journal file holds, read from its bytes.
struct Scan {
    enum class State { empty, valid, bad } state = State::empty;  // empty: missing or zeroed
    std::string problem;                                           // why the header is bad
    std::uint64_t applied = 0, written = 0;
    std::vector<Change> changes;        // the unapplied ones, in order
    std::vector<std::size_t> offsets;   // where the record of each of them starts in the file
    std::uint64_t end = 0;              // logical offset after the last good record
    bool torn = false;                  // a bad record stopped the reading before `written`
    // The records stop before the end of a commit that may have reached the database: a power
    // cut. Nothing is replayed (`changes` is empty and `end` is where the records stop).
    bool interrupted = false;
};
Scan scan(const unsigned char* file, std::size_t size);

enum class Append { done, full, too_long };

class Journal {
public:
    struct Opened {
        std::unique_ptr<Journal> journal;  // null when the file cannot be used for writing
        std::string error;                 // why not
        std::vector<std::string> notes;    // problems found and repaired, to report
        // Changes an earlier run acknowledged and did not apply, also when the file cannot be used
        // now; then `file_kept` says the file still holds them and must go once they are saved.
        std::vector<Change> leftover;
        bool file_kept = false;
    };
    // Reads the file and maps it for writing, creating it with `new_file_bytes` when missing or
    // unusable. Every block of the file is reserved first: a store into a page the disk has no room
    // for would kill the game (SIGBUS). A journal that cannot be reserved is not used, and one
    // this call created is removed again.
    // Never follows a link, and uses nothing but a plain file; an empty file is reported as damaged.
    static Opened open(const std::filesystem::path& file, std::size_t new_file_bytes);
    // The unapplied changes of the file, read without writing to it (a folder that cannot be
    // written); problems found go to `notes`.
    static std::vector<Change> read_only(const std::filesystem::path& file, std::vector<std::string>& notes);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Writer thread only. Writes the record and publishes it; nothing is written unless done.
    Append append(Op op, std::string_view key, std::int32_t value);
    // The same for a reset to exactly `kept`, in one record.
    Append append_reset(const std::map<std::string, std::int32_t>& kept);
    std::size_t capacity() const { return ring_bytes_; }

    // For the one who applies: copies the published, unapplied changes into `out` and returns the
    // offset they end at. Before committing them, begin_commit(end); once the commit is durable,
    // mark_applied(end).
    std::uint64_t pending(std::vector<Change>& out) const;
    std::uint64_t applied() const;
    // Puts `end` on the disk as the end of the commit about to start; false (with errno) when that fails.
    bool begin_commit(std::uint64_t end);
    // Everything before `end` is durably in the database: its space may be reused.
    void mark_applied(std::uint64_t end);

private:
    Journal(unsigned char* map, std::size_t size, int fd);
    Header& header() const { return *reinterpret_cast<Header*>(map_); }
    Append write(std::uint8_t op, std::string_view payload, std::int32_t value);

    unsigned char* map_;
    std::size_t map_bytes_;
    std::size_t ring_bytes_;
    int fd_;
    std::uint64_t end_ = 0;  // writer's copy of the written offset
};

}  // namespace platform::journal
