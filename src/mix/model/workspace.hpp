#pragma once
// Scratch memory of one model, sized when the model is built: the terms whose size grows with
// the number of associating sites take their arrays of derivative numbers from it, so that no
// evaluation allocates. Every evaluation starts from an empty arena; a copy of the model (one
// per worker thread of a batch) has its own.

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace qv::mix {

class Arena {
public:
    Arena() = default;
    explicit Arena(std::size_t doubles) : buffer_(doubles) {}

    // `count` numbers of type S (plain records of doubles), uninitialised; a nullptr when the
    // arena was sized too small, which the model's sizing rules out.
    template <class S>
    S* take(std::size_t count) {
        static_assert(std::is_trivially_copyable_v<S> && alignof(S) <= alignof(double));
        static_assert(sizeof(S) % sizeof(double) == 0);
        const std::size_t need = count * (sizeof(S) / sizeof(double));
        if (used_ + need > buffer_.size()) return nullptr;
        S* p = new (buffer_.data() + used_) S[count];
        used_ += need;
        return p;
    }

    // Everything taken since the mark is returned on leaving the scope.
    class Scope {
    public:
        explicit Scope(Arena& a) : arena_(a), mark_(a.used_) {}
        ~Scope() { arena_.used_ = mark_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Arena& arena_;
        std::size_t mark_;
    };

private:
    std::vector<double> buffer_;
    std::size_t used_ = 0;
};

}  // namespace qv::mix
