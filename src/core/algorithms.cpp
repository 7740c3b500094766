#include "core/algorithms.hpp"

#include <cmath>

namespace qv::algorithms {

std::array<double, 2> fit_line(const double* xs, const double* ys, std::size_t n) {
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += xs[i];
        sxx += xs[i] * xs[i];
        sy += ys[i];
        sxy += xs[i] * ys[i];
    }
    const double dn = static_cast<double>(n);
    const double det = dn * sxx - sx * sx;
    if (std::fabs(det) > 0.01) return {(sxx * sy - sx * sxy) / det, (dn * sxy - sx * sy) / det};
    const auto v = gauss_solve<2>({{{dn, sx}, {sx, sxx}}}, {sy, sxy});
    return {v[0], v[1]};
}

std::array<double, 3> fit_quadratic(const double* xs, const double* ys, std::size_t n) {
    double s[5] = {0, 0, 0, 0, 0};  // sums of x^k
    double t[3] = {0, 0, 0};        // sums of x^k y
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xs[i], x2 = x * x;
        s[0] += 1.0;
        s[1] += x;
        s[2] += x2;
        s[3] += x2 * x;
        s[4] += x2 * x2;
        t[0] += ys[i];
        t[1] += x * ys[i];
        t[2] += x2 * ys[i];
    }
    const std::array<std::array<double, 3>, 3> a = {{{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}}};
    auto det3 = [](const std::array<std::array<double, 3>, 3>& m) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double det = det3(a);
    if (std::fabs(det) > 0.01) {
        std::array<double, 3> c{};
        for (int k = 0; k < 3; ++k) {
            auto m = a;
            for (int r = 0; r < 3; ++r) m[r][k] = t[r];
            c[k] = det3(m) / det;
        }
        return c;
    }
    return gauss_solve<3>(a, {t[0], t[1], t[2]});
}

}  // namespace qv::algorithms
