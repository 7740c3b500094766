#pragma once
// A printed comparison of each analytic member with a Richardson-extrapolated central
// difference of the member below it, at the settled state.

#include <cmath>
#include <string>

#include "core/eos_error.hpp"
#include "core/format.hpp"
#include "core/interrupt.hpp"
#include "core/output.hpp"

namespace qv {

namespace derivative_check_detail {
inline constexpr double SETTLE = 2.9802322387695312e-08;  // 2^-25

// d g/dx at x by central differences refined in a Richardson tableau of up to 11 rows.
template <class G>
double numerical_derivative(G&& g, double x) {
    double h = x > 1.0 ? 0.01 * x : 0.1 * x;
    auto central = [&](double step) { return ((g(x + step) - g(x - step)) * 0.5) / step; };
    double a[11][11];
    a[0][0] = central(h);
    for (int n = 1; n <= 10; ++n) {
        h = h * 0.5;
        a[n][0] = central(h);
        for (int k = 1; k <= n; ++k) {
            const double p = std::pow(4.0, k);
            a[n][k] = (p * a[n][k - 1] - a[n - 1][k - 1]) / (p - 1.0);
        }
        if (std::fabs(a[n][n] / a[n - 1][n - 1] - a[n - 1][n - 1] / a[n][n]) < SETTLE) return a[n][n];
    }
    return a[10][10];
}
}  // namespace derivative_check_detail

template <class Model>
Status print_derivatives(Model& model) {
    using derivative_check_detail::numerical_derivative;
    const double T = model.state.temp;
    const double rho = model.state.rho_num;
    // Each line is written as soon as its number is known; after a failed write nothing more is
    // written (the few remaining numbers take well under a millisecond).
    StdoutLines lines;
    bool written = true;
    auto emit = [&](const char* label, const std::string& number) {
        if (written) written = lines.write(label + number + "\n");
    };
    auto line = [&](const char* label, double v) {
        if (written) emit(label, format_sci(v));
    };
    // Members as functions of density at T, and of temperature at rho.
    auto in_rho = [&](auto member) { return [&, member](double r) { return member(T, r, r); }; };
    auto in_t = [&](auto member) { return [&, member](double t) { return member(t, rho, t); }; };
    // member(t, r, scale) evaluates at (t, r) and divides as the line says; `scale` is the
    // variable that moves.
    auto m00 = [&](double t, double r, double) { return model.t0d0(t, r); };
    auto m01 = [&](double t, double r, double) { return model.t0d1(t, r) / r; };
    auto m02 = [&](double t, double r, double) { return model.t0d2(t, r) / (r * r); };
    auto m03 = [&](double t, double r, double) { return model.t0d3(t, r) / (r * r * r); };
    auto m10 = [&](double t, double r, double) { return model.t1d0(t, r) / t; };

    emit("[t0d0 == t0d0] t0d0 =", format_plain(model.t0d0(T, rho)));
    line("[t0d1 => t0d1] t0d1 =", model.t0d1(T, rho) / rho);
    line("[t0d0 -> t0d1] diff =", numerical_derivative(in_rho(m00), rho));
    line("[t0d2 == t0d2] t0d2 =", model.t0d2(T, rho) / (rho * rho));
    line("[t0d1 -> t0d2] diff =", numerical_derivative(in_rho(m01), rho));
    line("[t0d3 == t0d3] t0d3 =", model.t0d3(T, rho) / (rho * (rho * rho)));
    line("[t0d2 -> t0d3] diff =", numerical_derivative(in_rho(m02), rho));
    if constexpr (Model::has_all_members) {
        line("[t0d4 == t0d4] t0d4 =", model.t0d4(T, rho) / ((rho * rho) * (rho * rho)));
        line("[t0d3 -> t0d4] diff =", numerical_derivative(in_rho(m03), rho));
    }
    line("[t1d0 == t1d0] t1d0 =", model.t1d0(T, rho) / T);
    line("[t0d0 -> t1d0] diff =", numerical_derivative(in_t(m00), T));
    const double t1d1 = (model.t1d1(T, rho) / T) / rho;
    line("[t1d1 == t1d1] t1d1 =", t1d1);
    line("[t1d0 -> t1d1] diff =", numerical_derivative(in_rho(m10), rho));
    line("[t1d1 == t1d1] t1d1 =", t1d1);
    line("[t0d1 -> t1d1] diff =", numerical_derivative(in_t(m01), T));
    if constexpr (Model::has_all_members) {
        auto m11 = [&](double t, double r, double) { return (model.t1d1(t, r) / t) / r; };
        auto m12 = [&](double t, double r, double) { return (model.t1d2(t, r) / t) / (r * r); };
        const double t1d2 = (model.t1d2(T, rho) / T) / (rho * rho);
        line("[t1d2 == t1d2] t1d2 =", t1d2);
        line("[t1d1 -> t1d2] diff =", numerical_derivative(in_rho(m11), rho));
        line("[t1d2 == t1d2] t1d2 =", t1d2);
        line("[t0d2 -> t1d2] diff =", numerical_derivative(in_t(m02), T));
        const double t1d3 = (model.t1d3(T, rho) / T) / (rho * (rho * rho));
        line("[t1d3 == t1d3] t1d3 =", t1d3);
        line("[t1d2 -> t1d3] diff =", numerical_derivative(in_rho(m12), rho));
        line("[t1d3 == t1d3] t1d3 =", t1d3);
        line("[t0d3 -> t1d3] didf =", numerical_derivative(in_t(m03), T));
    }
    line("[t2d0 == t2d0] t2d0 =", model.t2d0(T, rho) / (T * T));
    line("[t1d0 -> t2d0] diff =", numerical_derivative(in_t(m10), T));
    if (written) return success();
    if (interrupt_requested()) return abandoned();
    return Failure::internal("writing a diagnostic line to standard output failed");
}

}  // namespace qv
