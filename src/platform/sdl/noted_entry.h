// Finding a cache entry from the note an object keeps of it (`DrawnNote`).
#pragma once

#include <string>

#include "platform/engine/scene.h"

namespace platform::sdl {

// What `map` holds under `key`: the entry `note` names while it is of `epoch` and still under that
// key, else the one found by `key`, noted for next time; null when `map` holds none.
template <typename Map>
typename Map::mapped_type* noted_entry(Map& map, const DrawnNote& note, std::uint64_t epoch, const std::string& key) {
    using Slot = typename Map::value_type;
    if (note.epoch == epoch) {
        auto* slot = static_cast<Slot*>(note.entry);
        if (slot->first == key) return &slot->second;
    }
    auto it = map.find(key);
    if (it == map.end()) return nullptr;
    note.entry = &*it;
    note.epoch = epoch;
    return &it->second;
}

}  // namespace platform::sdl
