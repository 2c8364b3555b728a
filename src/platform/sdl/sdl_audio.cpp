// Sound through SDL_mixer: one reserved channel per audio source, free channels for one-shot clips.
#include <SDL.h>
#include <SDL_mixer.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/sdl/cpu_features.h"

namespace platform {

namespace {

constexpr int kOneShotChannels = 16;

int mixer_volume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME)); }

// The mixer library is loaded when sound is first opened, not with the game: with the decoders it
// brings along (a synthesiser among them) it costs a start some milliseconds, and headless runs
// never play a sound.
#define GEOQUIZ_MIXER_FUNCTIONS(X) \
    X(Init) X(Quit) X(OpenAudio) X(CloseAudio) X(AllocateChannels) X(ReserveChannels) X(LoadWAV) X(FreeChunk) \
    X(PlayChannel) X(Volume) X(HaltChannel) X(Pause) X(Resume)

struct Mixer {
#define GEOQUIZ_MIXER_POINTER(name) decltype(&::Mix_##name) name = nullptr;
    GEOQUIZ_MIXER_FUNCTIONS(GEOQUIZ_MIXER_POINTER)
#undef GEOQUIZ_MIXER_POINTER
};

// Null, with the reason in `error`, when the library or one of its functions is missing.
const Mixer* load_mixer(std::string& error) {
    static Mixer m;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef __EMSCRIPTEN__  // linked in
#define GEOQUIZ_MIXER_BIND(name) m.name = &::Mix_##name;
        GEOQUIZ_MIXER_FUNCTIONS(GEOQUIZ_MIXER_BIND)
#undef GEOQUIZ_MIXER_BIND
#else
        void* lib = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            failure = dlerror();
            return;
        }
#define GEOQUIZ_MIXER_BIND(name)                                                   \
    m.name = reinterpret_cast<decltype(m.name)>(dlsym(lib, "Mix_" #name));         \
    if (!m.name && failure.empty()) failure = "the sound library has no Mix_" #name;
        GEOQUIZ_MIXER_FUNCTIONS(GEOQUIZ_MIXER_BIND)
#undef GEOQUIZ_MIXER_BIND
#endif
    });
    error = failure;
    return failure.empty() ? &m : nullptr;
}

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
    SdlAudio(const Mixer& mix, const Assets& assets) : mix_(mix), assets_(assets) { grow_channels(8); }

    ~SdlAudio() override {
        mix_.HaltChannel(-1);
        for (auto& [path, clip] : clips_) {
            if (clip.loading.valid()) clip.chunk = clip.loading.get().first;
            if (clip.chunk) mix_.FreeChunk(clip.chunk);
        }
        mix_.CloseAudio();
        mix_.Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void sync(SceneObject& root) override {
        if (held_) return;  // what the scene asks for meanwhile waits for the hold to end
        ++sync_;
        // Every clip a source names starts loading at once, side by side: decoding the music
        // alone takes some twenty milliseconds, too long for the frame that first plays it.
        if (sync_ == 1) {
            for_each_object(root, [this](SceneObject& o) {
                if (o.audio && !o.audio->clip.empty()) request(o.audio->clip);
            });
        }
        for_each_object(root, [this](SceneObject& o) {
            if (o.audio) follow(o.id(), *o.audio);
        });
        // Sources whose objects are gone give their channel back.
        std::erase_if(voices_, [this](auto& kv) {
            if (kv.second.seen == sync_) return false;
            mix_.HaltChannel(kv.second.channel);
            free_.push_back(kv.second.channel);
            return true;
        });
    }

    void hold(bool held) override {
        if (held == held_) return;
        held_ = held;
        if (held) {
            mix_.Pause(-1);
            return;
        }
        mix_.Resume(-1);
        for (auto& [id, v] : voices_)
            if (v.started && v.paused) mix_.Pause(v.channel);
    }

private:
    struct Voice {
        int channel = -1;
        std::string clip;
        std::uint32_t serial = 0;
        bool started = false;
        bool paused = false;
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
            mix_.Volume(v.channel, vol);
            v.volume = vol;
        }
        // A clip that ended by itself stays "playing" until stopped; only a new play() restarts it.
        // A source whose clip is still loading starts in the sync after it is ready.
        if (a.playing && (!v.started || v.serial != a.start_serial || v.clip != a.clip) && ready(a.clip)) {
            mix_.HaltChannel(v.channel);
            if (Mix_Chunk* c = chunk(a.clip)) mix_.PlayChannel(v.channel, c, a.loop ? -1 : 0);
            v.started = true;
            v.paused = false;  // a channel plays afresh unpaused
            v.serial = a.start_serial;
            v.clip = a.clip;
        } else if (!a.playing && v.started) {
            mix_.HaltChannel(v.channel);
            v.started = false;
            v.paused = false;
        }
        if (v.started && a.paused != v.paused) {
            if (a.paused) mix_.Pause(v.channel);
            else mix_.Resume(v.channel);
            v.paused = a.paused;
        }
        for (auto& path : a.pending_one_shots) {
            Mix_Chunk* c = chunk(path);
            int ch = c ? mix_.PlayChannel(-1, c, 0) : -1;
            if (ch >= 0) mix_.Volume(ch, vol);
        }
        a.pending_one_shots.clear();
    }

    // Channels below `reserved_` belong to sources; playing on channel -1 never picks them.
    void grow_channels(int reserved) {
        mix_.AllocateChannels(reserved + kOneShotChannels);
        mix_.ReserveChannels(reserved);
        for (int ch = reserved - 1; ch >= reserved_; --ch) free_.push_back(ch);
        reserved_ = reserved;
    }

    struct Clip {
        Mix_Chunk* chunk = nullptr;                               // null: failed, not retried
        std::future<std::pair<Mix_Chunk*, std::string>> loading;  // the chunk, or why it failed
    };

    static std::pair<Mix_Chunk*, std::string> load(const Mixer& mix, const std::filesystem::path& file) {
        // One at a time: the mixer's decoders are not safe to run side by side (two at once
        // have failed with "Unrecognized audio format"). Still off the drawing thread.
        static std::mutex one_at_a_time;
        std::lock_guard guard(one_at_a_time);
        Mix_Chunk* c = mix.LoadWAV(file.string().c_str());
        return {c, c ? std::string() : Mix_GetError()};  // errors are kept per thread
    }

    // Listed but with its bytes still on their way (the browser fetches the sounds behind the
    // first screen): not loaded, nor taken for failed, until they are in.
    bool arriving(const std::string& path) const { return assets_.exists(path) && !assets_.ready(path); }

    void request(const std::string& path) {
        if (clips_.count(path) || arriving(path)) return;
        Clip& clip = clips_[path];
        auto full = assets_.resolve(path);
        if (!full) {
            std::fprintf(stderr, "geoquiz: sound '%s' is not in the assets folder\n", path.c_str());
            return;
        }
        clip.loading = run_beside([&mix = mix_, file = *full] { return load(mix, file); });
    }

    bool ready(const std::string& path) {
        if (arriving(path)) return false;
        request(path);
        const Clip& clip = clips_[path];
        return !clip.loading.valid() || clip.loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // The clip's chunk, waiting for its load if that is under way; null when it failed.
    Mix_Chunk* chunk(const std::string& path) {
        if (arriving(path)) return nullptr;
        request(path);
        Clip& clip = clips_[path];
        if (clip.loading.valid()) {
            auto [c, error] = clip.loading.get();
            clip.chunk = c;
            if (!c) std::fprintf(stderr, "geoquiz: cannot load sound '%s': %s\n", path.c_str(), error.c_str());
        }
        return clip.chunk;
    }

    const Mixer& mix_;
    Assets assets_;
    std::unordered_map<std::string, Clip> clips_;
    std::unordered_map<std::uint64_t, Voice> voices_;
    std::vector<int> free_;
    int reserved_ = 0;
    std::uint64_t sync_ = 0;
    bool held_ = false;  // in the background: every channel paused
};

}  // namespace

void end_sdl_thread() {
#ifndef __EMSCRIPTEN__  // the browser build has no threads of its own
    SDL_TLSCleanup();
#endif
}

std::unique_ptr<AudioOutput> open_sdl_audio(const Assets& assets) {
    sdl::detect_cpu_features();  // before the clips load on threads of their own
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "geoquiz: no audio (%s)\n", SDL_GetError());
        return std::make_unique<SilentAudio>();
    }
    std::string error;
    const Mixer* mix = load_mixer(error);
    if (!mix) {
        std::fprintf(stderr, "geoquiz: no audio (%s)\n", error.c_str());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    mix->Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (mix->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        std::fprintf(stderr, "geoquiz: no audio (%s)\n", Mix_GetError());
        mix->Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    return std::make_unique<SdlAudio>(*mix, assets);
}

}  // namespace platform
