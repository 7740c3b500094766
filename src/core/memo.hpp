#pragma once
#include <cmath>
#include <limits>

namespace qv {

// One memoised value f(key). A NaN key never matches, so an empty cell (key NaN) always
// recomputes, and so does a NaN argument. +0 and -0 match each other (IEEE equality).
template <class V>
struct MemoCell {
    double key = std::numeric_limits<double>::quiet_NaN();
    V value{};

    template <class F>
    const V& get(double x, F&& compute) {
        if (!(x == key)) {
            value = compute(x);
            key = x;
        }
        return value;
    }
    void clear() { key = std::numeric_limits<double>::quiet_NaN(); }
};


}  // namespace qv
