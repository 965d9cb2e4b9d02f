#pragma once
// Hot value types of the glcs solver: literals, truth values, clause
// references, clause headers and watchers.
#include <cstdint>

namespace glcs {

using Var = int;               // variables are numbered from 0
using CRef = std::uint32_t;    // word index of a clause in the region
constexpr CRef CRef_Undef = 0xFFFFFFFFu;  // no clause: a decision or an input unit

// A literal: code 2 * var + sign; sign 1 = negated.
struct Lit {
    std::int32_t x;  // the code; -2 is the undefined literal

    constexpr bool operator==(Lit p) const { return x == p.x; }
    constexpr bool operator!=(Lit p) const { return x != p.x; }
    constexpr bool operator<(Lit p) const { return x < p.x; }
    constexpr Lit operator~() const { return Lit{x ^ 1}; }
};
static_assert(sizeof(Lit) == 4, "a literal is one 32-bit code");

constexpr Lit mkLit(Var v, bool negative = false) { return Lit{v + v + static_cast<int>(negative)}; }
constexpr Var var(Lit p) { return p.x >> 1; }
constexpr bool sign(Lit p) { return (p.x & 1) != 0; }
constexpr int toInt(Lit p) { return p.x; }
constexpr Lit toLit(int code) { return Lit{code}; }

constexpr Lit lit_Undef{-2};
constexpr Lit lit_Error{-1};

// A truth value: 0 true, 1 false, 2 undefined (bit 1 set = undefined).
struct lbool {
    std::uint8_t value;  // 0, 1 or 2 (3 also reads as undefined)

    constexpr lbool() : value(2) {}
    constexpr explicit lbool(std::uint8_t v) : value(v) {}
    constexpr explicit lbool(bool b) : value(static_cast<std::uint8_t>(!b)) {}

    constexpr bool operator==(lbool b) const {
        return ((b.value & 2) & (value & 2)) | (!(b.value & 2) & (value == b.value));
    }
    constexpr bool operator!=(lbool b) const { return !(*this == b); }
    constexpr lbool operator^(bool b) const { return lbool(static_cast<std::uint8_t>(value ^ static_cast<std::uint8_t>(b))); }
};
static_assert(sizeof(lbool) == 1, "a truth value is one byte");

constexpr lbool l_True{std::uint8_t{0}};
constexpr lbool l_False{std::uint8_t{1}};
constexpr lbool l_Undef{std::uint8_t{2}};

// A watch entry: the clause and a literal of it whose truth lets the
// propagation skip the clause without reading the region.
struct Watcher {
    CRef cref;    // watched clause
    Lit blocker;  // another literal of the clause
};
static_assert(sizeof(Watcher) == 8, "a watcher is two 32-bit words");

// Reason and decision level of an assigned variable.
struct VarData {
    CRef reason;  // implying clause, CRef_Undef for decisions and units
    int level;    // decision level of the assignment
};
static_assert(sizeof(VarData) == 8, "reason and level pack in 8 bytes");

// Clause header word: bit layout.
namespace hdr {
constexpr std::uint32_t mark_mask = 0x3u;          // bits 0-1: 0 live, 1 deleted
constexpr std::uint32_t learnt_bit = 1u << 2;      // learnt clause
constexpr std::uint32_t can_del_bit = 1u << 3;     // may be removed by reduction
constexpr std::uint32_t extra_shift = 4;           // bits 4-5: extra words after the literals
constexpr std::uint32_t extra_mask = 0x3u << 4;
constexpr std::uint32_t seen_bit = 1u << 6;        // original clause met by analysis
constexpr std::uint32_t reloced_bit = 1u << 7;     // moved by garbage collection; new ref in word 2
constexpr std::uint32_t exported_mask = 0x3u << 8; // carried over on relocation
constexpr std::uint32_t one_watched_bit = 1u << 10;
constexpr std::uint32_t simplified_bit = 1u << 11; // already shortened by learnt-clause minimisation
constexpr std::uint32_t lbd_shift = 12;            // bits 12-30: LBD
constexpr std::uint32_t lbd_max = (1u << 19) - 1;
constexpr std::uint32_t lbd_mask = lbd_max << lbd_shift;
}  // namespace hdr

}  // namespace glcs
