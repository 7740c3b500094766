#pragma once
// Second to fourth virial coefficients as zero-density limits of the members:
// t0d1/rho -> B, t0d2/rho^2 -> C, t0d3/(2 rho^3) -> D (per molecule), approached on the steps
// 1e-9, 1e-10, ... 1/Å³ until two successive estimates agree.

#include <cmath>

namespace qv {

namespace virial_detail {
// h^k correctly rounded (k = 1, 2, 3), with an exact product for the square.
inline double power(double h, int k) {
    if (k == 1) return h;
    const double p = h * h;
    if (k == 2) return p;
    const double e = std::fma(h, h, -p);  // h*h = p + e exactly
    const double r = p * h;
    const double r_err = std::fma(p, h, -r);
    return r + (r_err + e * h);
}

template <class Model>
double member(Model& model, int k, double T, double rho) {
    return k == 1 ? model.t0d1(T, rho) : (k == 2 ? model.t0d2(T, rho) : model.t0d3(T, rho));
}

template <class Model>
double limit(Model& model, int k, double T) {
    double h = 1e-9;
    double prev = member(model, k, T, h) / power(h, k);
    for (int i = 2; i <= 21; ++i) {
        h = h / 10.0;
        const double q = member(model, k, T, h) / power(h, k);
        if (std::fabs(q / prev - 1.0) < 1e-9) return q;
        prev = q;
    }
    h = h / 10.0;
    return member(model, k, T, h) / power(h, k);
}
}  // namespace virial_detail

// m³/mol
template <class Model>
double virial_b(Model& model, double temp) {
    return virial_detail::limit(model, 1, temp) * 6.02214076e-7;
}

// m⁶/mol²
template <class Model>
double virial_c(Model& model, double temp) {
    return virial_detail::limit(model, 2, temp) * 3.626617933325337e-13;
}

// m⁹/mol³
template <class Model>
double virial_d(Model& model, double temp) {
    return (virial_detail::limit(model, 3, temp) * 2.184000367722547e-19) * 0.5;
}

}  // namespace qv
