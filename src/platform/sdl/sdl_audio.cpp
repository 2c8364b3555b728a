// Sound through SDL_mixer: one reserved channel per audio source, free channels for one-shot clips.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"

namespace platform {

namespace {

constexpr int kOneShotChannels = 16;

int mixer_volume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME)); }

// Used when there is no audio device: the game runs on, silently.
class SilentAudio final : public AudioOutput {
public:
    void sync(SceneObject& root) override {
        for_each_object(root, [](SceneObject& o) {
            if (o.audio) o.audio->pending_one_shots.clear();
        });
    }
};

class SdlAudio final : public AudioOutput {
public:
    explicit SdlAudio(const Assets& assets) : assets_(assets) { grow_channels(8); }

    ~SdlAudio() override {
        Mix_HaltChannel(-1);
        for (auto& [path, chunk] : chunks_)
            if (chunk) Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void sync(SceneObject& root) override {
        ++sync_;
        for_each_object(root, [this](SceneObject& o) {
            if (o.audio) follow(o.id(), *o.audio);
        });
        // Sources whose objects are gone give their channel back.
        std::erase_if(voices_, [this](auto& kv) {
            if (kv.second.seen == sync_) return false;
            Mix_HaltChannel(kv.second.channel);
            free_.push_back(kv.second.channel);
            return true;
        });
    }

private:
    struct Voice {
        int channel = -1;
        std::string clip;
        std::uint32_t serial = 0;
        bool started = false;
        int volume = -1;
        std::uint64_t seen = 0;
    };

    void follow(std::uint64_t id, AudioSource& a) {
        auto it = voices_.find(id);
        if (it == voices_.end()) {
            if (free_.empty()) grow_channels(reserved_ * 2);
            it = voices_.try_emplace(id).first;
            it->second.channel = free_.back();
            free_.pop_back();
        }
        Voice& v = it->second;
        v.seen = sync_;
        int vol = mixer_volume(a.volume);
        if (vol != v.volume) {
            Mix_Volume(v.channel, vol);
            v.volume = vol;
        }
        // A clip that ended by itself stays "playing" until stopped; only a new play() restarts it.
        if (a.playing && (!v.started || v.serial != a.start_serial || v.clip != a.clip)) {
            Mix_HaltChannel(v.channel);
            if (Mix_Chunk* c = chunk(a.clip)) Mix_PlayChannel(v.channel, c, a.loop ? -1 : 0);
            v.started = true;
            v.serial = a.start_serial;
            v.clip = a.clip;
        } else if (!a.playing && v.started) {
            Mix_HaltChannel(v.channel);
            v.started = false;
        }
        for (auto& path : a.pending_one_shots) {
            Mix_Chunk* c = chunk(path);
            int ch = c ? Mix_PlayChannel(-1, c, 0) : -1;
            if (ch >= 0) Mix_Volume(ch, vol);
        }
        a.pending_one_shots.clear();
    }

    // Channels below `reserved_` belong to sources; Mix_PlayChannel(-1) never picks them.
    void grow_channels(int reserved) {
        Mix_AllocateChannels(reserved + kOneShotChannels);
        Mix_ReserveChannels(reserved);
        for (int ch = reserved - 1; ch >= reserved_; --ch) free_.push_back(ch);
        reserved_ = reserved;
    }

    Mix_Chunk* chunk(const std::string& path) {
        auto it = chunks_.find(path);
        if (it != chunks_.end()) return it->second;
        Mix_Chunk* c = nullptr;
        if (auto full = assets_.resolve(path)) {
            c = Mix_LoadWAV(full->string().c_str());
            if (!c) std::fprintf(stderr, "geoquiz: cannot load sound '%s': %s\n", path.c_str(), Mix_GetError());
        } else {
            std::fprintf(stderr, "geoquiz: sound '%s' is not in the assets folder\n", path.c_str());
        }
        chunks_.emplace(path, c);
        return c;
    }

    Assets assets_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;  // null: failed, not retried
    std::unordered_map<std::uint64_t, Voice> voices_;
    std::vector<int> free_;
    int reserved_ = 0;
    std::uint64_t sync_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> open_sdl_audio(const Assets& assets) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "geoquiz: no audio (%s)\n", SDL_GetError());
        return std::make_unique<SilentAudio>();
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        std::fprintf(stderr, "geoquiz: no audio (%s)\n", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    return std::make_unique<SdlAudio>(assets);
}

}  // namespace platform
