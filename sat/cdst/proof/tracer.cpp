/*
 * Writes clause events to the proof file in the format the flags select: VeriPB before FRAT, FRAT
 * before LRAT, and DRAT otherwise. Text records are assembled in the shared buffer `text` and
 * written in one call, while binary records go out byte by byte. Writes pass through ok, whose
 * failure count later reaches finish_proof. attach_proof_file opens the file and calls
 * set_first_id before events arrive, and finalize_proof flushes at the end.
 */
#include "sat/cdst/proof/tracer.h"

#include <cstdio>
#include <cstdlib>

#include "framework/fs/stdio_file.h"
#include "framework/logs/log.h"
#include "sat/cdst/internal.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
constexpr const char* k_fn = "cdst::Tracer";

void append_num(std::string& s, const char* fmt, long long x) {
    char buf[28];
    const int n = std::snprintf(buf, sizeof buf, fmt, x);
    if (n > 0) s.append(buf, std::size_t(n));
}
}  // namespace

Tracer::Tracer(std::shared_ptr<zk::fs::i_file> f, std::string name, bool binary_on, bool lrat_on, bool frat_on,
               bool veripb_on)
    : file_name(std::move(name)), file(std::move(f)), binary(binary_on), lrat(lrat_on), frat(frat_on),
      veripb(veripb_on) {}

// Counts every failed write but logs only the first, so a full disk does not produce one message
// per byte. The argument is returned so that callers can combine results.
bool Tracer::ok(bool written) {
    if (!written) {
        if (!failures)
            ZK_LOG(level_type::error, category_type::cdst, k_fn, "Failed to write proof file <%s>", file_name.c_str());
        failures++;
    }
    return written;
}

// `what` serves as the format string and must hold exactly one %s, for the file name. Unlike ok,
// this logs on every call that finds no file.
bool Tracer::missing_file(const char* fn, const char* what) {
    if (file) return false;
    failures++;
    ZK_LOG(level_type::warning, category_type::cdst, fn, what, file_name.c_str());
    return true;
}

bool Tracer::put_byte(unsigned char b) { return ok(file->write_buf(&b, 1) == 1); }

// Sends seven bits per byte, lowest group first, with the high bit set on every byte but the last.
// Example: 300 gives 0xAC (44 with the high bit), then 0x02.
bool Tracer::put_varint(std::uint64_t x) {
    bool r = true;
    while (x >= 0x80) {
        r &= put_byte(static_cast<unsigned char>((x & 0x7f) | 0x80));
        x >>= 7;
    }
    // The byte is written before r is tested, so an earlier failure does not skip the end of the
    // number. The record writers place their final put_byte(0) the same way.
    return put_byte(static_cast<unsigned char>(x)) && r;
}

bool Tracer::put_binary_lit(int lit) {
    if (!binary || !file) {
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::Tracer::put_binary_lit",
               "Tracer is not in binary mode or file not found. File: <%s>", file_name.c_str());
        return false;
    }
    // Variable times two, plus one for a negative literal: 5 becomes 10 and -5 becomes 11. A
    // nonzero literal therefore never encodes as 0, which leaves the zero byte free to end the
    // list. Widening before abs keeps the smallest int from overflowing.
    const std::uint64_t v = std::uint64_t(std::abs(std::int64_t(lit)));
    return put_varint(2 * v + (lit < 0 ? 1 : 0));
}

bool Tracer::put_text(const std::string& s) { return ok(file->write_buf(s.data(), s.size()) == s.size()); }

bool Tracer::drat_add(const raw_clause& c) {
    if (binary) {
        bool r = put_byte('a');
        for (int l : c.lits) r &= put_binary_lit(l);
        return put_byte(0) && r;
    }
    text.clear();
    for (int l : c.lits) append_num(text, "%lld ", l);
    text += "0\n";
    return put_text(text);
}

// Writes all pending deletions as one record. In text it is labelled with the id of the latest
// addition: with latest_id 12 and ids 4 and 7 waiting, the line reads "12  d 4  7  0". Nothing is
// written when the list is empty.
bool Tracer::flush_deletions() {
    if (delete_ids.empty()) return true;
    bool r = true;
    if (binary) {
        r &= put_byte('d');
        // Ids are doubled like positive literals. They come from a signed 32-bit id, so twice a
        // positive id still fits in 32 unsigned bits.
        for (unsigned id : delete_ids) r &= put_varint(std::uint32_t(2u * id));
        r &= put_byte(0);
    } else {
        text.clear();
        append_num(text, "%lld  ", latest_id);
        text += "d ";
        for (unsigned id : delete_ids) append_num(text, "%lld  ", id);
        text += "0\n";
        r = put_text(text);
    }
    delete_ids.clear();
    return r;
}

bool Tracer::lrat_add(const raw_clause& c, const std::vector<unsigned>& chain) {
    // Pending deletions must go out before latest_id changes, since their text record carries the
    // id of the addition they followed. They also have to precede this clause to keep the order of
    // events.
    bool r = flush_deletions();
    latest_id = std::uint32_t(c.id);
    if (binary) {
        r &= put_byte('a');
        r &= put_varint(std::uint32_t(c.id));
        for (int l : c.lits) r &= put_binary_lit(l);
        r &= put_byte(0);
        for (unsigned h : chain) r &= put_varint(std::uint32_t(2u * h));
        return put_byte(0) && r;
    }
    // one line per addition, the hints after the literals' 0: line-based
    // LRAT readers take a record that ends at its literals as malformed
    text.clear();
    // Clause 12 = {1, -3} with chain 4, 7 gives "12  1 -3 0 4 7 0".
    append_num(text, "%lld  ", std::uint32_t(c.id));
    for (int l : c.lits) append_num(text, "%lld ", l);
    text += "0 ";
    for (unsigned h : chain) append_num(text, "%lld ", h);
    text += "0\n";
    return put_text(text) && r;
}

// with_hints, not the chain's length, decides whether the 'l' part appears, so an empty chain
// still yields an empty hint list. In text, clause 12 = {1, -3} with chain 4, 7 gives "a 12  1 -3
// 0  l 4  7  0".
bool Tracer::frat_add(const raw_clause& c, const std::vector<unsigned>& chain, bool with_hints) {
    if (binary) {
        bool r = put_byte('a');
        r &= put_varint(std::uint32_t(c.id));
        for (int l : c.lits) r &= put_binary_lit(l);
        r &= put_byte(0);
        if (with_hints) {
            r &= put_byte('l');
            for (unsigned h : chain) r &= put_varint(std::uint32_t(2u * h));
            r &= put_byte(0);
        }
        return r;
    }
    // the hint record on the addition's line, as FRAT readers expect
    text.clear();
    text += "a ";
    append_num(text, "%lld  ", std::uint32_t(c.id));
    for (int l : c.lits) append_num(text, "%lld ", l);
    text += "0";
    if (with_hints) {
        text += "  l ";
        for (unsigned h : chain) append_num(text, "%lld  ", h);
        text += "0";
    }
    text += "\n";
    return put_text(text);
}

// Shared layout for the records without hints: 'o' for an original clause, 'd' for a deletion and
// 'f' for a finalization.
bool Tracer::frat_record(char tag, const raw_clause& c) {
    if (binary) {
        bool r = put_byte(static_cast<unsigned char>(tag));
        r &= put_varint(std::uint32_t(c.id));
        for (int l : c.lits) r &= put_binary_lit(l);
        return put_byte(0) && r;
    }
    text.clear();
    text += tag;
    text += ' ';
    append_num(text, "%lld  ", std::uint32_t(c.id));
    for (int l : c.lits) append_num(text, "%lld ", l);
    text += "0\n";
    return put_text(text);
}

// Writes text whatever the binary flag says. The first line derives a constraint from the chain,
// and the second states the clause as a sum of at least 1, with -1 naming the constraint just
// derived. {1, -3} becomes "e -1 1 x1 1 ~x3 >= 1 ;".
bool Tracer::veripb_add(const raw_clause& c, const std::vector<unsigned>& chain) {
    text.clear();
    text += "pol ";
    // Reverse Polish notation, starting from the last antecedent, where the conflict lies, and
    // going back to the first; each step adds one constraint and saturates. Chain 3, 5, 7 gives
    // "pol 7 5  + s 3  + s".
    for (std::size_t i = chain.size(); i-- > 0;)
        append_num(text, i + 1 == chain.size() ? "%lld" : " %lld  + s", chain[i]);
    text += "\n";
    text += "e -1 ";
    for (int l : c.lits) {
        text += "1 ";
        if (l < 0) text += "~";
        append_num(text, "x%lld ", std::abs(std::int64_t(l)));
    }
    text += ">= 1 ;\n";
    return put_text(text);
}

void Tracer::set_first_id(unsigned first) {
    // Deletions flushed before the first LRAT addition are labelled with this id.
    latest_id = first;
    if (missing_file("cdst::Tracer::set_first_id", "Tracer file for set_first not found. File: <%s>")) return;
    if (veripb) {
        text = "pseudo-Boolean proof version 2.0\n";
        append_num(text, "f %lld\n", first);
        put_text(text);
    }
}

bool Tracer::add_derived_clause(const raw_clause& c, const std::vector<unsigned>& chain) {
    if (missing_file("cdst::Tracer::add_derived_clause", "Tracer file not found. File: <%s>")) return false;
    bool r;
    if (veripb) r = veripb_add(c, chain);
    else if (frat) r = frat_add(c, chain, true);  // the hint record also for an empty chain
    else if (lrat) r = lrat_add(c, chain);
    else r = drat_add(c);
    added++;
    return r;
}

bool Tracer::add_derived_clause(const raw_clause& c) {
    // Only a placeholder for frat_add's parameter; with hints switched off it is never read.
    static const std::vector<unsigned> none;
    if (missing_file("cdst::Tracer::add_derived_clause", "Tracer file not found. File: <%s>")) return false;
    const bool r = frat ? frat_add(c, none, false) : drat_add(c);
    added++;
    return r;
}

bool Tracer::add_original_clause(const raw_clause& c) {
    // Among these formats only FRAT records the original clauses. Having nothing to write counts
    // as success, so no failure is raised.
    if (!file || !frat || veripb) return true;
    return frat_record('o', c);
}

bool Tracer::delete_clause(const raw_clause& c) {
    if (!file || veripb) return true;
    if (frat) return frat_record('d', c);
    if (lrat) {
        // Only queued here; the next lrat_add writes it. A write error for this deletion therefore
        // shows up in that later call.
        delete_ids.push_back(std::uint32_t(c.id));
        return true;
    }
    if (binary) {
        bool r = put_byte('d');
        for (int l : c.lits) r &= put_binary_lit(l);
        return put_byte(0) && r;
    }
    text = "d ";
    for (int l : c.lits) append_num(text, "%lld ", l);
    text += "0\n";
    return put_text(text);
}

bool Tracer::finalize_clause(const raw_clause& c) {
    if (!file || !frat || veripb) return true;
    return frat_record('f', c);
}

void Tracer::finalize_proof(unsigned empty_clause_id) {
    if (!file) return;
    if (veripb) {
        text = "output NONE\n";
        append_num(text, "conclusion UNSAT : %lld \n", empty_clause_id);
        text += "end pseudo-Boolean proof\n";
        put_text(text);
    }
    // deletions after the last LRAT addition stay unwritten: nothing follows
    // that could use the space they free
    ok(file->flush());
}

// An empty file name means no proof file is wanted and counts as success; false is returned only
// when the file cannot be opened.
bool attach_proof_file(InternalState& s, unsigned first_id) {
    const std::string& name = s.opts.proof_file;
    if (name.empty()) return true;
    auto f = zk::fs::stdio_file::create();
    if (!f->open(name, zk::fs::file_open_mode::write)) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::attach_proof_file", "Cannot open proof file <%s>",
               name.c_str());
        return false;
    }
    bool veripb = s.opts.lrat_veri_pb;
    // VeriPB lines are built from chains, so without LRAT the flag is dropped and the remaining
    // flags choose the format.
    if (veripb && !s.opts.lrat_use) {
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::attach_proof_file",
               "Pseudo-Boolean proof needs LRAT chains; writing a clausal proof to <%s>", name.c_str());
        veripb = false;
    }
    auto t = std::make_shared<Tracer>(f, name, s.opts.binary_mode, s.opts.lrat_use, s.opts.lrat_frat, veripb);
    // connect_tracer takes its own shared reference, so t can still be used for the header
    // afterwards.
    connect_tracer(s, t);
    t->set_first_id(first_id);
    return true;
}

}  // namespace cdst
