// Audio that plays nothing but remembers what would have been heard, for automation and tests.
#include "platform/engine/backend.h"

namespace platform {

void NullAudio::sync(SceneObject& root) {
    for_each_object(root, [this](SceneObject& o) {
        if (!o.audio) return;
        AudioSource& a = *o.audio;
        // A fresh source counts from serial 0, so a play() before the first sync is still seen.
        auto it = serials_.try_emplace(o.id(), 0u).first;
        if (it->second != a.start_serial) {
            it->second = a.start_serial;
            played_.push_back("play:" + a.clip);
        }
        for (auto& clip : a.pending_one_shots) played_.push_back(clip);
        a.pending_one_shots.clear();
    });
}

}  // namespace platform
