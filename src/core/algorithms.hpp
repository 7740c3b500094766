#pragma once
// Small least-squares and linear-system routines for the closing extrapolation of the phase
// diagram.

#include <array>
#include <cstddef>

namespace qv::algorithms {

// Least-squares line y = intercept + slope x over the first n points; returns (intercept, slope).
std::array<double, 2> fit_line(const double* xs, const double* ys, std::size_t n);

// Least-squares parabola y = c0 + c1 x + c2 x^2; returns (c0, c1, c2).
std::array<double, 3> fit_quadratic(const double* xs, const double* ys, std::size_t n);

// Solves A v = b (n <= 3) by Gaussian elimination, choosing as pivot the row whose entry is
// largest by signed value. There is no test for a zero pivot: a singular system gives
// non-finite values.
template <std::size_t N>
std::array<double, N> gauss_solve(std::array<std::array<double, N>, N> a, std::array<double, N> b) {
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t best = i;
        for (std::size_t r = i + 1; r < N; ++r)
            if (a[r][i] > a[best][i]) best = r;
        if (best != i) {
            std::swap(a[i], a[best]);
            std::swap(b[i], b[best]);
        }
        for (std::size_t r = i + 1; r < N; ++r) {
            const double f = a[r][i] / a[i][i];
            for (std::size_t c = i; c < N; ++c) a[r][c] -= f * a[i][c];
            b[r] -= f * b[i];
        }
    }
    std::array<double, N> v{};
    for (std::size_t k = N; k-- > 0;) {
        double s = b[k];
        for (std::size_t c = k + 1; c < N; ++c) s -= a[k][c] * v[c];
        v[k] = s / a[k][k];
    }
    return v;
}

}  // namespace qv::algorithms
