#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qv {

// Every expected failure of the model. The order is fixed.
enum class EosError : std::uint8_t {
    NotConvForC,
    NotConvForT,
    NotConvForTP,
    OnlyInSinglePhase,
    OnlyInDoublePhase,
    NotConvForT2PXY,
    NotConvForTPZ,
    NotConvForTX,
    NotConvForTY,
};

constexpr const char* message(EosError e) {
    switch (e) {
        case EosError::NotConvForC: return "c_flash diverge";
        case EosError::NotConvForT: return "t_flash diverge";
        case EosError::NotConvForTP: return "tp_flash diverge";
        case EosError::OnlyInSinglePhase: return "property only in single phase";
        case EosError::OnlyInDoublePhase: return "property only in double phase";
        case EosError::NotConvForT2PXY: return "t2pxy_flash diverge";
        case EosError::NotConvForTPZ: return "tpz_flash diverge";
        case EosError::NotConvForTX: return "tx_flash diverge";
        case EosError::NotConvForTY: return "ty_flash diverge";
    }
    return "unknown failure";
}

constexpr const char* kind_name(EosError e) {
    switch (e) {
        case EosError::NotConvForC: return "NotConvForC";
        case EosError::NotConvForT: return "NotConvForT";
        case EosError::NotConvForTP: return "NotConvForTP";
        case EosError::OnlyInSinglePhase: return "OnlyInSinglePhase";
        case EosError::OnlyInDoublePhase: return "OnlyInDoublePhase";
        case EosError::NotConvForT2PXY: return "NotConvForT2PXY";
        case EosError::NotConvForTPZ: return "NotConvForTPZ";
        case EosError::NotConvForTX: return "NotConvForTX";
        case EosError::NotConvForTY: return "NotConvForTY";
    }
    return "unknown";
}

// A failure: either one kind of EosError, or an internal fault (a broken invariant, or a
// failure deep inside a phase-equilibrium call that abandons the whole call) with a description.
struct Failure {
    const char* fault = nullptr;  // non-null for an internal fault; a string with static lifetime
    EosError kind = EosError::NotConvForC;

    Failure(EosError k) : kind(k) {}  // NOLINT: implicit on purpose, `return EosError::...`
    static Failure internal(const char* what) {
        Failure f(EosError::NotConvForC);
        f.fault = what;
        return f;
    }
    bool is_internal() const { return fault != nullptr; }
};

// The value of a fallible operation, or its failure. No exceptions inside the model.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T v) : ok_(true), value_(std::move(v)) {}  // NOLINT
    Result(Failure f) : ok_(false), failure_(f) {}    // NOLINT
    Result(EosError e) : ok_(false), failure_(e) {}   // NOLINT

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    T& value() { return value_; }
    const T& value() const { return value_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    const Failure& failure() const { return failure_; }

private:
    bool ok_;
    T value_{};
    Failure failure_{EosError::NotConvForC};
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

}  // namespace qv
