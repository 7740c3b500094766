#pragma once
// The one batch mechanism of the companion: an operation applied to many independent states,
// spread over worker threads. Each worker runs on its own copy of the model (the model's memo
// cells and scratch memory are per copy), so the workers share nothing but a counter from which
// they take the next items in small chunks; a slow item (a state next to a critical point) does
// not hold up the others. Nothing here touches Python: the binding makes the copies while it
// holds the interpreter lock, then releases it around run().
//
// An operation is a callable item(Model& model, std::size_t k) that reads its inputs at k and
// writes its outputs at k, in arrays that no other item touches; it must not throw.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace qv::mix {

// A worker thread with a stack of its own size. The second derivatives of a mixture of 16 or
// more components keep some hundreds of kilobytes of derivative numbers on the stack, more than
// the 512 kB macOS gives a new thread by default; a worker asks for this much (reserved, not
// committed). Windows' threads have 1 MB, which is enough.
class WorkerThread {
public:
    static constexpr std::size_t STACK_BYTES = 16u << 20;

    // Starts `work()`; false if no thread could be started (nothing runs then).
    template <class Work>
    bool start(Work* work) {
#if defined(_WIN32)
        try {
            thread_ = std::thread([work] { (*work)(); });
            return true;
        } catch (...) {
            return false;
        }
#else
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return false;
        pthread_attr_setstacksize(&attr, STACK_BYTES);
        const int rc = pthread_create(
            &thread_, &attr,
            [](void* w) -> void* {
                (*static_cast<Work*>(w))();
                return nullptr;
            },
            work);
        pthread_attr_destroy(&attr);
        started_ = rc == 0;
        return started_;
#endif
    }

    void join() {
#if defined(_WIN32)
        if (thread_.joinable()) thread_.join();
#else
        if (started_) pthread_join(thread_, nullptr);
        started_ = false;
#endif
    }

private:
#if defined(_WIN32)
    std::thread thread_;
#else
    pthread_t thread_{};
    bool started_ = false;
#endif
};

template <class Model>
class Batch {
public:
    // Items a worker takes at a time.
    static constexpr std::size_t CHUNK = 8;

    // Copies of `model` for up to `threads` workers (0: one per hardware thread), no more than
    // `count` items can keep busy. May throw std::bad_alloc.
    Batch(const Model& model, std::size_t count, int threads) {
        std::size_t want = threads > 0 ? static_cast<std::size_t>(threads)
                                       : std::max(1u, std::thread::hardware_concurrency());
        want = std::min(want, std::max<std::size_t>(1, (count + CHUNK - 1) / CHUNK));
        copies_.reserve(want);
        for (std::size_t t = 0; t < want; ++t) copies_.push_back(model);
        count_ = count;
    }

    std::size_t workers() const { return copies_.size(); }

    // Runs every item; the calling thread is one of the workers. Where a thread cannot be
    // started, the workers that did start take its share.
    template <class Item>
    void run(Item&& item) {
        std::atomic<std::size_t> next{0};
        auto work = [&](Model& model) {
            for (;;) {
                const std::size_t start = next.fetch_add(CHUNK, std::memory_order_relaxed);
                if (start >= count_) return;
                const std::size_t end = std::min(start + CHUNK, count_);
                for (std::size_t k = start; k < end; ++k) item(model, k);
            }
        };
        using Work = decltype(work);
        struct Task {
            Work* run;
            Model* model;
            void operator()() const { (*run)(*model); }
        };
        const std::size_t extra = copies_.size() - 1;
        std::vector<Task> tasks(extra);
        std::vector<WorkerThread> pool(extra);
        std::size_t started = 0;
        for (; started < extra; ++started) {
            tasks[started] = Task{&work, &copies_[started + 1]};
            if (!pool[started].start(&tasks[started])) break;
        }
        work(copies_[0]);
        for (std::size_t t = 0; t < started; ++t) pool[t].join();
    }

private:
    std::vector<Model> copies_;
    std::size_t count_ = 0;
};

}  // namespace qv::mix
