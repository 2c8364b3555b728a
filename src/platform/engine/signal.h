// Signals with scoped connections: a subscriber keeps its Connection, and the callback is gone
// when the Connection is, so no callback outlives its owner. Either side may go first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Move-only; disconnects on destruction.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& o) noexcept : disconnect_(std::exchange(o.disconnect_, {})) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            reset();
            disconnect_ = std::exchange(o.disconnect_, {});
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { reset(); }

    void reset() {
        if (auto d = std::exchange(disconnect_, {})) d();
    }
    bool connected() const { return bool(disconnect_); }

private:
    std::function<void()> disconnect_;
};

template <class... Args>
class Signal {
public:
    [[nodiscard]] Connection connect(std::function<void(Args...)> slot) {
        std::uint64_t id = ++slots_->next_id;
        slots_->list.push_back({id, std::move(slot)});
        std::weak_ptr<Slots> weak = slots_;
        return Connection([weak, id] {
            if (auto s = weak.lock()) std::erase_if(s->list, [id](const Entry& e) { return e.id == id; });
        });
    }

    // Slots connected when the emission starts and still connected when their turn comes.
    void emit(Args... args) const {
        auto keep = slots_;
        std::vector<std::uint64_t> ids;
        for (auto& e : keep->list) ids.push_back(e.id);
        for (std::uint64_t id : ids)
            for (auto& e : keep->list)
                if (e.id == id) {
                    auto slot = e.slot;  // the slot may disconnect itself while it runs
                    slot(args...);
                    break;
                }
    }
    std::size_t size() const { return slots_->list.size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::function<void(Args...)> slot;
    };
    struct Slots {
        std::vector<Entry> list;
        std::uint64_t next_id = 0;
    };
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

}  // namespace platform
