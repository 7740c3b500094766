#pragma once
// The members tXdY by name, for any model that offers member(x, y, T, rho) and says whether
// it evaluates all ten: t0d4, t1d2 and t1d3 exist only where it does (the pure fluids and the
// simplified mixture; the other mixtures stop at third order in density).

namespace qv {

template <class Model>
class NamedMembers {
public:
    double t0d0(double T, double rho) { return self().member(0, 0, T, rho); }
    double t0d1(double T, double rho) { return self().member(0, 1, T, rho); }
    double t0d2(double T, double rho) { return self().member(0, 2, T, rho); }
    double t0d3(double T, double rho) { return self().member(0, 3, T, rho); }
    double t1d0(double T, double rho) { return self().member(1, 0, T, rho); }
    double t1d1(double T, double rho) { return self().member(1, 1, T, rho); }
    double t2d0(double T, double rho) { return self().member(2, 0, T, rho); }
    double t0d4(double T, double rho)
        requires Model::has_all_members
    {
        return self().member(0, 4, T, rho);
    }
    double t1d2(double T, double rho)
        requires Model::has_all_members
    {
        return self().member(1, 2, T, rho);
    }
    double t1d3(double T, double rho)
        requires Model::has_all_members
    {
        return self().member(1, 3, T, rho);
    }

private:
    Model& self() { return static_cast<Model&>(*this); }
};

}  // namespace qv
