// Text dump of the whole solver state for debugging.
#include <string>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

namespace {
constexpr std::size_t kLine = 2042;
// Cuts the line to kLine characters, logs it and empties it, so callers can reuse the same string
// for the next line.
void emit(std::string& line) {
    if (line.size() > kLine) line.resize(kLine);
    ZK_LOG_DEBUG(kCat, 0, "kis::ksat_solver::dump_solver", "%s", line);
    line.clear();
}
}  // namespace

// Shows the literal code, its external literal in brackets (0 if there is none) and, when
// assigned, level and value: code 6 for external 4, true at level 2, gives "6(4)@2=1". The callers
// here copy the result into a std::string at once.
const char* ksat_solver::literal_to_string(std::uint32_t lit) const {
    const std::int32_t e = (lit >> 1) < exports.size() ? export_literal(lit) : 0;
    std::string head = zk::ring_format("%u(%d)", lit, e).c_str();
    std::string tail;
    if (lit < values.size() && values[lit] != 0)
        tail = zk::ring_format("@%u=%d", assigned[lit >> 1].level, static_cast<int>(values[lit])).c_str();
    return zk::ring_format("%s%s", head, tail).c_str();
}

const char* ksat_solver::binary_to_string(std::uint32_t a, std::uint32_t b) const {
    const std::string sa = literal_to_string(a), sb = literal_to_string(b);
    return zk::ring_format("binary clause { %s %s }", sa, sb).c_str();
}

std::string ksat_solver::clause_to_string(const clause* c) {
    std::string s = clause_to_text(c);
    for (std::uint32_t i = 0; i < c->size; ++i) {
        s += ' ';
        s += literal_to_string(c->lits()[i]);
    }
    return s;
}

std::string ksat_solver::reference_to_string(std::uint32_t ref) {
    clause* c = ksat_dereference_clause(ref);
    // A reference that yields no clause gives an empty string, so the trail dump goes on.
    return c ? clause_to_string(c) : std::string();
}

// Bit 30 of an entry says the external variable was imported, bit 31 that it was eliminated, and
// the low 30 bits hold a literal or a slot of eliminated_values. 0x40000006 prints 6 and
// 0xC0000005 prints eliminated[5]. Index 0 is skipped, as external literals carry a sign and 0 has
// none.
void ksat_solver::dump_import() {
    std::string line;
    for (std::size_t i = 1; i < internals.size(); ++i) {
        line = zk::ring_format("     import[%u] = ", static_cast<unsigned>(i)).c_str();
        const std::uint32_t e = internals[i];
        if (!(e & 0x40000000u)) {
            line += "undefined";
        } else if (e & 0x80000000u) {
            const std::uint32_t slot = e & 0x3FFFFFFFu;
            line += zk::ring_format("eliminated[%u]", slot).c_str();
            if (slot < eliminated_values.size() && eliminated_values[slot] != 0)
                line += zk::ring_format(" (assigned to %d)", static_cast<int>(eliminated_values[slot])).c_str();
        } else {
            line += zk::ring_format("%u ", e & 0x3FFFFFFFu).c_str();
        }
        emit(line);
    }
}

// Follows each variable to its external literal and back. If exports[3] is -4 and internals[4]
// holds literal 7, the line reads map[6] -> -4 -> 6: the minus sign flips the lowest bit, and a
// consistent map returns to the literal it began with.
void ksat_solver::dump_map() {
    std::string line;
    bool first = true;
    for (std::size_t i = 0; i < exports.size(); ++i) {
        const std::int32_t e = static_cast<std::int32_t>(exports[i]);
        line = zk::ring_format("     map[%u] -> %d", static_cast<unsigned>(2 * i), e).c_str();
        if (e != 0) {
            const std::uint32_t m = static_cast<std::uint32_t>(e < 0 ? -e : e);
            const std::uint32_t entry = m < internals.size() ? internals[m] : 0;
            if (entry & 0x80000000u)
                line += zk::ring_format(" -> eliminated[%u]", entry & 0x3FFFFFFFu).c_str();
            else
                line += zk::ring_format(" -> %u", (entry & 0x3FFFFFFFu) ^ (e < 0 ? 1u : 0u)).c_str();
        }
        if (i < assigned.size() && values[2 * i] != 0 && assigned[i].level == 0) {
            // The first variable fixed at the root is marked with #, later ones with *.
            line += first ? " #" : " *";
            first = false;
        }
        emit(line);
    }
}

void ksat_solver::dump_extend() {
    std::string line;
    auto lit_of = [](std::uint32_t e) {
        std::uint32_t x = e & 0x7FFFFFFFu;
        // Bit 31 is the witness mark, so the sign is restored from bit 30: 0x7FFFFFFD becomes
        // 0xFFFFFFFD, which is -3.
        if (x & 0x40000000u) x |= 0x80000000u;
        return static_cast<std::int32_t>(x);
    };
    for (std::size_t i = 0; i < extension_stack.size(); ++i) {
        const std::uint32_t e = extension_stack[i];
        if (e & 0x80000000u) {
            // A witness starts a new clause, so the line of the clause before it is finished
            // first.
            if (!line.empty()) emit(line);
            line = zk::ring_format("extend[%zu] %d", i, lit_of(e)).c_str();
            // The colon appears only if literals follow; a witness standing alone is a unit.
            if (i + 1 < extension_stack.size() && !(extension_stack[i + 1] & 0x80000000u)) line += " :";
        } else {
            line += zk::ring_format(" %d", lit_of(e)).c_str();
        }
    }
    if (!line.empty()) emit(line);
}

void ksat_solver::dump_trail() {
    std::string line;
    std::size_t prev = 0;
    for (std::uint32_t l = 0; l <= level && l < frames.size(); ++l) {
        // A frame ends where the next one starts on the trail, and the last one at the end of the
        // trail.
        const std::size_t end = l + 1 < frames.size() ? frames[l + 1].trail : trail.size();
        const std::size_t begin = prev;
        if (end <= begin) {
            line = zk::ring_format("frame[%u] has no assignments. ", l).c_str();
            emit(line);
        } else {
            line = zk::ring_format("frame[%u] has <%u> assignments. ", l, static_cast<unsigned>(end - begin)).c_str();
            line += zk::ring_format("block[%u] = trail[%u..%u]", l, static_cast<unsigned>(begin),
                                    static_cast<unsigned>(end - 1))
                        .c_str();
            emit(line);
        }
        for (std::size_t i = begin; i < end && i < trail.size(); ++i) {
            const std::uint32_t lit = trail[i];
            const assigned_t& a = assigned[lit >> 1];
            line = zk::ring_format("     trail[%u] ", static_cast<unsigned>(i)).c_str();
            line += literal_to_string(lit);
            // A literal can sit in a later frame than its own level, for example one of level 1
            // inside frame 3.
            if (a.level < l) line += " out-of-order";
            // The level is tested first, so a root literal prints as a unit whatever its reason.
            // Decisions come next because they have no reason clause; for a binary reason the
            // field holds the other literal, otherwise a clause reference.
            if (a.level == 0) {
                line += " UNIT. ";
            } else if (a.reason == decision_reason) {
                line += " DECISION. ";
            } else if (a.binary()) {
                line += ' ';
                line += binary_to_string(lit, a.reason);
            } else {
                line += ' ';
                line += reference_to_string(a.reason);
            }
            emit(line);
        }
        // An empty frame leaves the start where it was, so the next frame begins at the right
        // trail position.
        prev = end > begin ? end : begin;
    }
}

void ksat_solver::dump_values() {
    std::string line;
    for (std::uint32_t v = 0; v < vars; ++v) {
        line = zk::ring_format("     val[%u] = ", 2 * v).c_str();
        if (values[2 * v] != 0)
            line += zk::ring_format("%d ", static_cast<int>(values[2 * v])).c_str();
        else
            line += "unassigned. ";
        emit(line);
    }
}

void ksat_solver::dump_binaries() {
    std::string line;
    // One line for every literal code, empty when it holds no binary clause.
    for (std::uint32_t c = 0; c < 2 * vars; ++c) {
        line.clear();
        if (c >= watches.size()) {
            emit(line);
            continue;
        }
        const watch_block& b = watches[c];
        for (std::uint64_t i = 0; i < b.size; ++i) {
            const watch_unit& u = watch_store_.get(b.begin + i);
            if (!u.binary()) {
                // While watching is on, a large watch takes two units and the second must not be
                // read as a watch; occurrence lists use one unit.
                if (watching) ++i;
                continue;
            }
            // A binary clause is in the blocks of both literals. {4, 9} is printed under 4 and
            // skipped under 9.
            if (u.value < c) continue;
            line += u.redundant() ? "redundant " : "irredundant ";
            line += binary_to_string(c, u.value);
        }
        emit(line);
    }
}

void ksat_solver::dump_solver() {
    // Leaves before any string is built when the output would be dropped.
    if (!debug || !zk::logs::would_log(level_type::debug, kCat, 0)) return;
    print_section("dump");
    std::string line = zk::ring_format("vars = %u, size = %u, level = %u, active = %u, assigned = %u, unassigned = %u ",
                                       vars, size, level, active, vars - unassigned, unassigned)
                           .c_str();
    emit(line);
    dump_import();
    if (compacting) dump_map();
    dump_extend();
    dump_trail();
    dump_values();
    dump_binaries();
    dump_extend();
}

}  // namespace kis
