// The preference store's journal replay: the fuzzed bytes are a journal file, read as the store
// reads it at start (scan), then opened and its pending changes taken as the applier would.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/store/store_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::journal;
    scan(data, size);

    static const std::filesystem::path file = fuzz::scratch() / "journal";
    fuzz::write_file(file, data, size);
    auto opened = Journal::open(file, kHeaderBytes + 4096);
    if (opened.journal) {
        std::vector<Change> changes;
        std::uint64_t end = opened.journal->pending(changes);
        opened.journal->mark_applied(end);
        opened.journal->append(Op::set, "Level", 1);
    }
    return 0;
}
