// settings.json: the fuzzed bytes are the file.
#include <cstdint>
#include <sstream>

#include "app/settings.h"
#include "fuzz_support.h"

// Writes each input over one settings file in a scratch folder made once per process, then runs
// the settings reader on it with the report kept in memory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = [] {
        auto d = fuzz::scratch() / "settings";
        std::filesystem::create_directories(d);
        return d;
    }();
    static const platform::Assets assets(dir);
    fuzz::write_file(dir / app::kSettingsFile, data, size);
    std::ostringstream report;
    app::read_ad_settings(assets, report);
    return 0;
}
