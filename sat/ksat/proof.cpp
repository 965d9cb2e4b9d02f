// DRAT proof lines of one solver, in text or binary encoding.
#include <charconv>

#include "framework/app/manager_holder.h"
#include "framework/fs/i_file.h"
#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

bool proof_t::init(const std::string& file_name, bool binary_mode) {
    std::shared_ptr<zk::fs::i_file> f;
    if (zk::holder_ptr h = zk::global_manager_holder()) f = h->get_file_system().open_write_file(file_name);
    if (!f || !f->is_opened()) {
        ZK_LOG(level_type::error, kCat, "kis::proof_t::init", "Failed to open proof file <%s> for writing", file_name);
        // With no file held, active() reports false after a failed open.
        file_.reset();
        return false;
    }
    file_ = std::move(f);
    binary = binary_mode;
    write_failed = false;
    return true;
}

bool proof_t::close() {
    // Closing with no open file counts as success, so a repeated call is harmless.
    if (!file_) return true;
    const std::string name = file_->get_file_name();
    // A short write noted earlier makes the result false even when the file itself closes
    // normally.
    bool ok = !write_failed;
    if (!file_->close()) ok = false;
    file_.reset();
    if (!ok)
        ZK_LOG(level_type::error, kCat, "kis::proof_t::close", "Writing or closing proof file <%s> failed", name);
    return ok;
}

void ksat_solver::proof_import_literal(std::uint32_t lit) {
    proof->line.push_back(export_literal(lit));
    ++proof->literals;
}

void ksat_solver::proof_import_literals(std::size_t n, const unaligned_u32* lits) {
    for (std::size_t i = 0; i < n; ++i) proof_import_literal(lits[i]);
}

// Encodes each literal x as 2*|x|, plus 1 if negative, in 7-bit groups with the lowest first; the
// high bit marks that more bytes follow. For -200 the number is 401, written as the bytes 145 and
// 3. The caller has already put the tag byte into the buffer, so tag and literals go out in one
// write.
void ksat_solver::proof_write_binary_line() {
    proof_t& p = *proof;
    for (std::int32_t x : p.line) {
        // Widening to 64 bits before negating avoids signed overflow for the smallest 32-bit
        // value.
        std::uint32_t u = 2u * static_cast<std::uint32_t>(x < 0 ? -static_cast<std::int64_t>(x) : x) + (x < 0 ? 1u : 0u);
        while (u >= 128) {
            p.bytes.push_back(static_cast<std::uint8_t>((u & 127u) | 128u));
            u >>= 7;
        }
        p.bytes.push_back(static_cast<std::uint8_t>(u));
    }
    // A zero byte ends the line; it cannot be mistaken for a literal, since a nonzero x gives at
    // least 2 and its last byte is never 0.
    p.bytes.push_back(0);
    // A failed write does not stop the solver; it is only remembered here and reported by close().
    if (p.file_->write_buf(p.bytes.data(), p.bytes.size()) != p.bytes.size()) p.write_failed = true;
    p.bytes.clear();
}

void ksat_solver::proof_write_ascii_line() {
    proof_t& p = *proof;
    // The longest 32-bit value takes 11 characters, sign included, so to_chars cannot run out of
    // room.
    char buf[16];
    for (std::int32_t x : p.line) {
        auto r = std::to_chars(buf, buf + sizeof buf, x);
        p.bytes.insert(p.bytes.end(), buf, r.ptr);
        p.bytes.push_back(' ');
    }
    p.bytes.push_back('0');
    p.bytes.push_back('\n');
    if (p.file_->write_buf(p.bytes.data(), p.bytes.size()) != p.bytes.size()) p.write_failed = true;
    p.bytes.clear();
}

void ksat_solver::proof_add_line() {
    proof_t& p = *proof;
    ++p.added;
    // Only binary additions carry a tag; in text, a line without a prefix is an addition, such as
    // "3 -5 0".
    if (p.binary) p.bytes.push_back('a');
    ++p.lines;
    if (p.binary)
        proof_write_binary_line();
    else
        proof_write_ascii_line();
    // Both line functions leave the literal list empty, because the next proof step appends to it
    // without clearing it first.
    p.line.clear();
    if (debug) p.file_->flush();
}

void ksat_solver::proof_delete_line() {
    proof_t& p = *proof;
    ++p.deleted;
    p.bytes.push_back('d');
    // The text form of a deletion is "d 3 -5 0"; in binary the literals follow the tag directly.
    if (!p.binary) p.bytes.push_back(' ');
    ++p.lines;
    if (p.binary)
        proof_write_binary_line();
    else
        proof_write_ascii_line();
    p.line.clear();
    if (debug) p.file_->flush();
}

void ksat_solver::proof_add_clause(std::size_t n, const unaligned_u32* lits) {
    if (!proof_active()) return;
    proof_import_literals(n, lits);
    proof_add_line();
}

void ksat_solver::proof_add_unit(std::uint32_t lit) {
    if (!proof_active()) return;
    proof_import_literal(lit);
    proof_add_line();
}

void ksat_solver::proof_add_empty() {
    if (!proof_active()) return;
    // Nothing is imported, so the line holds only its terminator, which stands for the empty
    // clause.
    proof_add_line();
}

void ksat_solver::proof_delete_clause(std::size_t n, const unaligned_u32* lits) {
    if (!proof_active()) return;
    proof_import_literals(n, lits);
    proof_delete_line();
}

// Logs a clause losing the literal drop, along with its literals that are false at level 0. Call
// it while the clause in memory still has its old size and literals, since the deletion line is
// read from there. With drop = b and c false at level 0, (a b c) yields the addition of (a), then
// the deletion of (a b c).
void ksat_solver::proof_shrink_clause(const clause* c, std::uint32_t drop, std::uint32_t keep) {
    if (!proof_active()) return;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t x = lits[i];
        if (x == drop) continue;
        // The literal keep stays even if it is false at level 0; literals false at higher levels
        // stay too, as those assignments can be undone.
        if (x != keep && values[x] < 0 && assigned[x >> 1].level == 0) continue;
        proof_import_literal(x);
    }
    // The shorter clause is added before the old one is deleted, because a checker may need the
    // old one to justify it.
    proof_add_line();
    proof_import_literals(c->size, lits);
    proof_delete_line();
}

void ksat_solver::proof_delete_external_clause(std::size_t n, const std::int32_t* lits) {
    if (!proof_active()) return;
    for (std::size_t i = 0; i < n; ++i) {
        // These literals are already external, so they bypass the export step the other functions
        // use.
        proof->line.push_back(lits[i]);
        ++proof->literals;
    }
    proof_delete_line();
}

void ksat_solver::print_proof_statistics(bool verbose) {
    if (quiet || !proof) return;
    print_section("proof");
    const proof_t& p = *proof;
    stats.print_stat_param("proof_added", p.added, p.lines, "%", "per line");
    stats.print_stat_param("proof_bytes", p.file_ ? p.file_->get_file_size() : 0, 104857600, "MB", "");
    stats.print_stat_param("proof_deleted", p.deleted, p.lines, "%", "per line");
    if (verbose) {
        stats.print_stat_param("proof_lines", p.lines, 100, "%", "");
        stats.print_stat_param("proof_literals", p.literals, p.lines * 100, "", "per line");
    }
}

bool ksat_solver::release_proof() {
    if (!proof_use || !proof) return true;
    proof->line.clear();
    proof->line.shrink_to_fit();
    const bool ok = proof->close();
    // This also discards the counters, so proof statistics must be printed before the release.
    proof.reset();
    return ok;
}

}  // namespace kis
