// Per-evaluation cost of the members of each contribution and fluid, in C++ without Python, and
// the CPU time of the solver loops (saturation, critical point, bubble point) per call.
// Build: cmake -S . -B build/micro -DQUORVANEL_BUILD_MICRO=ON && cmake --build build/micro --target micro
// Run:   build/micro/micro

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "model/pc_saft_mix2.hpp"
#include "model/pc_saft_pure.hpp"
#include "model/s_pc_saft_mix2.hpp"
#include "solvers/equilibrium.hpp"

using namespace qv;

namespace {

volatile double sink;

// CPU time of the process, in ns: it leaves out the time the process waits for a CPU on a busy
// machine.
double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

// Median over repeats of the CPU time per call, in ns; every call is at a new density so that no
// memo of the summed members can answer it.
template <class F>
double time_ns(F&& f, int n = 200000) {
    std::vector<double> runs;
    for (int r = 0; r < 7; ++r) {
        const double t0 = cpu_ns();
        double acc = 0;
        for (int i = 0; i < n; ++i) acc += f(i);
        sink = acc;
        runs.push_back((cpu_ns() - t0) / n);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Every coefficient of a jet, so that the compiler cannot leave out the work of any of them.
template <class J>
double sum_of(const J& j) {
    double s = 0.0;
    for (double c : j.c) s += c;
    return s;
}

template <class Model>
void report(const char* name, Model& model, double T, double rho) {
    auto d2 = time_ns([&](int i) { return sum_of(model.template residual<Jet<2>>(T, rho * (1.0 + 1e-9 * (i & 1023)))); });
    auto d3 = time_ns([&](int i) { return sum_of(model.template residual<typename Model::LargeJet>(T, rho * (1.0 + 1e-9 * (i & 1023)))); });
    auto full = time_ns([&](int i) { return sum_of(model.template residual<typename Model::FullJet>(T, rho * (1.0 + 1e-9 * (i & 1023)))); });
    auto mem = time_ns([&](int i) { return model.t0d1(T, rho * (1.0 + 1e-9 * (i & 1023))); });
    auto newt = time_ns([&](int) { return solve_density(model, T, 1e5, 0.5 / model.zeta(T)); }, 2000);
    std::printf("%-28s  t0d0..t0d2 %7.1f ns   deep density %7.1f ns   all members %7.1f ns   t0d1 call %7.1f ns   liquid density solve %8.1f ns\n",
                name, d2, d3, full, mem, newt);
}

// Median CPU time per call, in µs.
template <class F>
double cpu_us(F&& f, int n) {
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        const double t0 = cpu_ns();
        double acc = 0;
        for (int i = 0; i < n; ++i) acc += f();
        sink = acc;
        runs.push_back((cpu_ns() - t0) * 1e-3 / n);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// t_flash at fractions of the critical temperature and the walk to the critical point of a pure
// fluid. c_flash keeps where the walk ends per set of parameters, so the walk is timed by itself
// (critical_walk, which consults no memo); c_flash then answers from the memo.
template <class Model>
void report_solvers(const char* name, Model& model, std::initializer_list<double> fractions) {
    (void)c_flash(model);
    const double Tc = model.state.temp;
    std::printf("%-28s  critical walk %8.1f µs   c_flash from the memo %6.3f µs", name,
                cpu_us([&] { return critical_walk(model).temp; }, 20),
                cpu_us([&] { return c_flash(model).ok() ? model.state.temp : 0.0; }, 2000));
    for (double f : fractions)
        std::printf("   t_flash(%.2g Tc) %6.2f µs", f,
                    cpu_us([&] { return t_flash(model, f * Tc).ok() ? model.state.rho_l_num : 0.0; }, 2000));
    std::printf("\n");
}

}  // namespace

template <class Sites, bool P, class F>
struct PureProbe : PureModel<Sites, P, F> {
    using PureModel<Sites, P, F>::PureModel;
    using LargeJet = Jet<4>;
    using FullJet = Jet<4, 3, 0>;
};

template <class Traits>
struct MixProbe : MixModel<Traits> {
    using MixModel<Traits>::MixModel;
};

int main() {
    PureProbe<SchemeSites, true, PlainAssocFlavor> so2(2.8611, 2.6826, 205.35);
    report("SO2", so2, 300.0, 0.01);
    PureProbe<SchemeSites, true, PlainAssocFlavor> methanol(1.5255, 3.23, 188.9);
    methanol.set_assoc(AssocScheme::TwoB, 0.035176, 2899.5);
    report("methanol (2B)", methanol, 300.0, 0.015);
    PureProbe<SchemeSites, true, PlainAssocFlavor> co2(1.5131, 3.1869, 163.33);
    co2.set_polar(4.4, 4);
    report("CO2 (quadrupole)", co2, 250.0, 0.012);
    PureProbe<SchemeSites, true, PlainAssocFlavor> acetone(2.7447, 3.2742, 232.99);
    acetone.set_polar(2.88, 2);
    report("acetone (dipole)", acetone, 300.0, 0.008);
    MixProbe<PcSaftMix2Traits> mix({0.5, 0.5}, {1.0, 1.6069}, {3.7039, 3.5206}, {150.03, 191.42}, 0.0);
    report("methane + ethane", mix, 200.0, 0.01);
    MixProbe<PcSaftMix2Traits> cm({0.5, 0.5}, {1.5131, 1.5255}, {3.1869, 3.23}, {163.33, 188.9}, 0.0);
    cm.set_assoc(1, AssocScheme::TwoB, 0.035176, 2899.5);
    cm.set_polar({4.4, 0.0}, {4, 0});
    report("CO2(QQ) + methanol(2B)", cm, 300.0, 0.01);
    MixProbe<SPcSaftMix2Traits> smix({0.5, 0.5}, {1.0, 1.6069}, {3.7039, 3.5206}, {150.03, 191.42}, 0.0);
    report("methane + ethane (simplified)", smix, 200.0, 0.01);
    auto mu = time_ns([&](int i) { return cm.chemical_potentials(300.0, 0.01 * (1.0 + 1e-9 * (i & 1023)))[0]; });
    std::printf("%-28s  chemical potentials %7.1f ns\n", "CO2(QQ) + methanol(2B)", mu);

    std::printf("\nsolvers, CPU time per call\n");
    report_solvers("SO2", so2, {0.6, 0.8, 0.95});
    report_solvers("methanol (2B)", methanol, {0.6, 0.8});
    (void)psat_estimate(mix, 198.15);
    std::printf("%-28s  tx_flash(198.15 K, 0.5) %6.2f µs   ty_flash(198.15 K, 0.5) %6.2f µs\n", "methane + ethane",
                cpu_us([&] { return (*tx_flash(mix, 198.15, 0.5))[0]; }, 2000),
                cpu_us([&] { return (*ty_flash(mix, 198.15, 0.5))[0]; }, 2000));
    return 0;
}
