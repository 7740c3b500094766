#pragma once
// Dense linear systems of a few dozen unknowns at most (site fractions, phase compositions):
// LU decomposition with partial pivoting, in place, and solutions with the factors.

#include <cmath>
#include <utility>

namespace qv::mix {

// LU decomposition with partial pivoting of an n x n matrix (row-major, in place), and the
// solution of A x = b with it. Returns false for a singular matrix.
inline bool lu_factor(double* a, int* piv, int n) {
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k])) p = i;
        piv[k] = p;
        if (!(a[p * n + k] != 0.0) || !std::isfinite(a[p * n + k])) return false;
        if (p != k)
            for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
        const double inv = 1.0 / a[k * n + k];
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i * n + k] * inv;
            a[i * n + k] = f;
            for (int j = k + 1; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
        }
    }
    return true;
}
inline void lu_solve(const double* a, const int* piv, int n, double* b) {
    // The factors hold whole rows exchanged at every later pivot too, so the exchanges are all
    // applied to b first, then the two triangular solves.
    for (int k = 0; k < n; ++k)
        if (piv[k] != k) std::swap(b[k], b[piv[k]]);
    for (int k = 0; k < n; ++k)
        for (int i = k + 1; i < n; ++i) b[i] -= a[i * n + k] * b[k];
    for (int k = n - 1; k >= 0; --k) {
        for (int j = k + 1; j < n; ++j) b[k] -= a[k * n + j] * b[j];
        b[k] /= a[k * n + k];
    }
}

}  // namespace qv::mix
