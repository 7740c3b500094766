#pragma once
// A process-wide memo for results that are pure functions of a model's parameters and cost
// milliseconds (the critical-point walk): a new object with the parameters of an earlier one gets
// them at once, and exactly, because the key is the bit pattern of every parameter and the value
// is what the computation returned.
//
// The table has a fixed size, allocated with the module: SETS x WAYS entries, each key placed in
// the set its hash names and, when that set is full, in place of its least recently used entry.
// So a fit or a sweep that never sees the same parameters twice cycles through the table without
// growing it, and finding or storing an entry never allocates or throws. It holds plain numbers
// only, no Python objects. A mutex guards it: the calls into the module run under the GIL today,
// and the table must stay right where they would not; the computation runs outside the lock, so
// two threads may compute the same entry, and both store the same numbers.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qv {

// The key of a memo entry: the bit patterns of the numbers that determine the result, so that
// -0 and +0, or two NaNs with different payloads, are different keys (never a wrong hit).
template <std::size_t N>
struct BitKey {
    std::array<std::uint64_t, N> bits{};

    static BitKey of(const std::array<double, N>& values) {
        BitKey k;
        for (std::size_t i = 0; i < N; ++i) k.bits[i] = std::bit_cast<std::uint64_t>(values[i]);
        return k;
    }
    bool operator==(const BitKey&) const = default;

    std::uint64_t hash() const {
        // splitmix64's finaliser over the words in turn.
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (std::uint64_t w : bits) {
            h ^= w + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
            h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
            h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
            h ^= h >> 31;
        }
        return h;
    }
};

template <std::size_t KeyWords, class Value, std::size_t Sets = 128, std::size_t Ways = 8>
class BoundedMemo {
public:
    using Key = BitKey<KeyWords>;
    static constexpr std::size_t capacity = Sets * Ways;

    // The value stored under `key`, if any.
    bool find(const Key& key, Value& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Entry& e : sets_[set_of(key)]) {
            if (e.used != 0 && e.key == key) {
                e.used = ++clock_;
                out = e.value;
                return true;
            }
        }
        return false;
    }

    // Stores `value` under `key`, replacing the entry of that key or the set's least recently
    // used one.
    void store(const Key& key, const Value& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& set = sets_[set_of(key)];
        Entry* slot = &set[0];
        for (Entry& e : set) {
            if (e.used != 0 && e.key == key) {
                slot = &e;
                break;
            }
            if (e.used < slot->used) slot = &e;
        }
        slot->key = key;
        slot->value = value;
        slot->used = ++clock_;
    }

private:
    struct Entry {
        Key key{};
        Value value{};
        std::uint64_t used = 0;  // 0: empty; otherwise the clock of the last use
    };
    static std::size_t set_of(const Key& key) { return static_cast<std::size_t>(key.hash() % Sets); }

    std::mutex mutex_;
    std::uint64_t clock_ = 0;
    std::array<std::array<Entry, Ways>, Sets> sets_{};
};

}  // namespace qv
