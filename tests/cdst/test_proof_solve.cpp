// Proofs of whole runs: the internal checkers on the benchmark corpus, text
// DRAT proofs checked lemma by lemma (own propagation and minisat), text LRAT
// proofs checked by the tests' own hint checker, injected faults, proof files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>

#include "cnf_oracle.h"
#include "proof_test_util.h"
#include "tests/cdst/traced_load.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/lrat_checker.h"
#include "sat/cdst/parser.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/tracer.h"
#include "tests/common/temp_files.h"

using namespace cdst_test;
namespace fs = std::filesystem;

namespace {

cdst::options checking(bool lrat) {
    cdst::options o = cdst::options::defaults();
    o.check_internal = true;
    o.check_proof = true;
    o.lrat_use = lrat;
    return o;
}

struct run_result {
    int status = 0;     // after finish_proof
    std::string proof;  // text of the attached tracer, if any
};

// Solves f; with `trace` a text tracer (DRAT or LRAT as o says) writes to memory.
run_result run(const formula& f, const cdst::options& o, bool trace) {
    cdst::cd_solver s(o);
    s.init();
    s.reserve(f.vars);
    s.internal->set_original_count(std::int32_t(f.clauses.size()));
    auto mem = std::make_shared<proof_test::memory_file>();
    if (trace) {
        auto t = std::make_shared<cdst::Tracer>(mem, "mem", false, o.lrat_use, false, false);
        cdst::connect_tracer(*s.internal, t);
        t->set_first_id(unsigned(f.clauses.size()));
    }
    load(s, f);
    run_result r;
    r.status = cdst::finish_proof(*s.internal, s.solve());
    r.proof = mem->data;
    return r;
}

// Small formulas of the corpus: every file of the benchmark directory that
// the reader takes and that is not too large for the tests.
std::vector<std::pair<std::string, formula>> corpus(const char* kind) {
    std::vector<std::pair<std::string, formula>> out;
    const fs::path root = fs::path(PALVEX_DATA_DIR) / "sat" / kind;
    if (!fs::exists(root)) return out;
    const std::set<std::string> skip = {"hole9.cnf", "hole10.cnf", "f600.cnf", "f1000.cnf", "f2000.cnf"};
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".cnf" && !skip.count(e.path().filename().string())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        cdst::cd_solver s;
        s.init();
        s.text_parser = std::make_shared<cdst::text_reader>();
        s.text_parser->cnf_file_name = p.string();
        if (!s.read_dimacs()) continue;
        formula f;
        f.vars = int(s.text_parser->header_vars);
        std::vector<int> cur;
        for (int l : s.text_parser->literals) {
            if (l) cur.push_back(l);
            else f.clauses.push_back(cur), cur.clear();
        }
        out.emplace_back(p.filename().string(), std::move(f));
    }
    return out;
}

std::vector<std::pair<std::string, formula>> generated_unsat() {
    return {{"php4", pigeonhole(4)},
            {"php5", pigeonhole(5)},
            {"xor8", parity_chains(8, false, 3)},
            {"chain", implication_chain(30, true)},
            {"r3_50", random_ksat(50, 300, 3, 7)}};
}

// Unit propagation over a growing clause list (occurrence lists, counts of
// false literals); answers whether the negation of a clause propagates to a
// conflict.
class rup_oracle {
public:
    explicit rup_oracle(const std::vector<std::vector<int>>& f) {
        for (const auto& c : f) add(c);
    }
    void add(const std::vector<int>& c) {
        const std::size_t i = clauses.size();
        clauses.push_back(c);
        falses.push_back(0);
        for (int l : c) occurs(l).push_back(i);
        if (c.size() == 1) units.push_back(c[0]);
        if (c.empty()) has_empty = true;
    }
    bool implied(const std::vector<int>& lemma) {
        bool conflict = has_empty;
        for (int l : lemma)
            if (!assign(-l)) conflict = true;
        for (int u : units)
            if (!assign(u)) conflict = true;
        for (std::size_t head = 0; !conflict && head < trail.size(); head++) {
            for (std::size_t i : occurs(-trail[head])) {
                if (++falses[i] + 1 < clauses[i].size()) continue;
                int open = 0;
                bool sat = false;
                for (int l : clauses[i]) {
                    const int v = value(l);
                    if (v > 0) sat = true;
                    else if (v == 0) open = l;
                }
                if (sat) continue;
                if (!open) {
                    conflict = true;
                    break;
                }
                assign(open);
            }
        }
        // undo: every clause whose count moved is found through the trail
        for (int l : trail)
            for (std::size_t i : occurs(-l)) falses[i] = 0;
        for (int l : trail) val[std::size_t(std::abs(l))] = 0;
        trail.clear();
        return conflict;
    }

private:
    std::vector<std::size_t>& occurs(int l) {
        const std::size_t k = 2 * std::size_t(std::abs(l)) + (l < 0);
        if (k >= occ.size()) occ.resize(k + 2);
        return occ[k];
    }
    int value(int l) const {
        const std::size_t v = std::size_t(std::abs(l));
        const int x = v < val.size() ? val[v] : 0;
        return l < 0 ? -x : x;
    }
    bool assign(int l) {
        const int v = value(l);
        if (v) return v > 0;
        const std::size_t x = std::size_t(std::abs(l));
        if (x >= val.size()) val.resize(x + 1, 0);
        val[x] = l < 0 ? -1 : 1;
        trail.push_back(l);
        return true;
    }
    std::vector<std::vector<int>> clauses;
    std::vector<std::size_t> falses;
    std::vector<std::vector<std::size_t>> occ;
    std::vector<int> val, trail, units;
    bool has_empty = false;
};

// minisat's answer on f plus units, with files of its own name (safe to run in parallel).
int minisat_status_at(const formula& f, const std::vector<int>& units, const std::string& tag) {
    const std::string in = tmp_path(tag + ".cnf"), out = tmp_path(tag + ".out");
    write_cnf(in, f, units);
    const std::string cmd = "/usr/bin/minisat -verb=0 " + in + " " + out + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (rc == -1 || !WIFEXITED(rc)) return 0;
    return WEXITSTATUS(rc);
}

// Records of a binary clausal proof: tag ('a' or 'd') and literals.
bool decode_binary_drat(const std::string& data, std::vector<std::pair<char, std::vector<int>>>& out) {
    std::size_t i = 0;
    while (i < data.size()) {
        const char tag = data[i++];
        if (tag != 'a' && tag != 'd') return false;
        std::vector<int> c;
        for (;;) {
            std::uint64_t x = 0;
            int shift = 0;
            unsigned char b;
            do {
                if (i >= data.size() || shift > 35) return false;
                b = static_cast<unsigned char>(data[i++]);
                x |= std::uint64_t(b & 0x7f) << shift;
                shift += 7;
            } while (b & 0x80);
            if (!x) break;
            c.push_back(x & 1 ? -int(x >> 1) : int(x >> 1));
        }
        out.emplace_back(tag, std::move(c));
    }
    return true;
}

std::vector<std::vector<int>> drat_lemmas(const std::string& proof, bool& one_per_line) {
    std::vector<std::vector<int>> lemmas;
    std::istringstream in(proof);
    std::string line;
    one_per_line = true;
    while (std::getline(in, line)) {
        if (line.rfind("d ", 0) == 0) continue;
        std::istringstream ls(line);
        std::vector<int> c;
        int x, zeros = 0;
        while (ls >> x) {
            if (x == 0) zeros++;
            else c.push_back(x);
        }
        one_per_line &= zeros == 1;
        lemmas.push_back(c);
    }
    return lemmas;
}

}  // namespace

TEST(ProofSetup, TestPropagationOracle) {
    rup_oracle rup({{1, 2}, {-2, 3}});
    EXPECT_FALSE(rup.implied({1}));
    EXPECT_TRUE(rup.implied({1, 3}));
    rup.add({-1});
    EXPECT_TRUE(rup.implied({3}));
    EXPECT_FALSE(rup.implied({-3}));
}

TEST(ProofSetup, ObserversFollowTheOptions) {
    struct row {
        bool internal, proof, lrat, external, lrat_checker;
        bool made, builder;
    };
    const std::vector<row> rows = {
        {false, true, true, true, true, false, false},  {true, false, true, false, true, false, false},
        {true, true, false, false, true, true, false},  {true, true, true, false, true, true, false},
        {true, true, false, true, true, true, true},    {true, true, false, false, false, true, false},
    };
    for (const row& r : rows) {
        cdst::options o = cdst::options::defaults();
        o.check_internal = r.internal, o.check_proof = r.proof, o.lrat_use = r.lrat, o.lrat_external_use = r.external;
        o.check_proof_lrat = r.lrat_checker;
        cdst::cd_solver s(o);
        s.init();
        s.add(1), s.add(0);
        cdst::Proof* p = cdst::proof_of(*s.internal);
        ASSERT_EQ(p != nullptr, r.made);
        if (!p) continue;
        EXPECT_NE(p->checker, nullptr);
        EXPECT_EQ(p->lrat_checker != nullptr, r.lrat_checker);
        EXPECT_EQ(p->lrat_builder != nullptr, r.builder);
        EXPECT_EQ(p->observers.size(), 1u + r.lrat_checker + r.builder);
    }
}

// The whole corpus with both internal checkers, chains off and on: right
// answers and no checker error.
TEST(ProofCorpus, InternalCheckersFindNoFault) {
    for (const char* kind : {"sat", "unsat"}) {
        auto files = corpus(kind);
        if (files.empty()) GTEST_SKIP() << "no data";
        for (bool lrat : {false, true})
            for (const auto& [name, f] : files) {
                if (lrat && name == "hanoi5.cnf") continue;  // the slowest file: chains off only
                const run_result r = run(f, checking(lrat), false);
                EXPECT_EQ(r.status, std::string(kind) == "sat" ? 10 : 20) << name << " lrat " << lrat;
            }
    }
}

// Text DRAT proofs: one record per line, every lemma implied by the formula
// and the earlier lemmas (own propagation for all, minisat for every lemma of
// the smaller proofs), the last lemma empty.
TEST(ProofCorpus, DratProofsCheckLemmaByLemma) {
    auto files = corpus("unsat");
    for (auto& g : generated_unsat()) files.push_back(g);
    for (const auto& [name, f] : files) {
        cdst::options o = cdst::options::defaults();
        const run_result r = run(f, o, true);
        ASSERT_EQ(r.status, 20) << name;
        bool one_per_line = false;
        const auto lemmas = drat_lemmas(r.proof, one_per_line);
        EXPECT_TRUE(one_per_line) << name;
        ASSERT_FALSE(lemmas.empty()) << name;
        EXPECT_TRUE(lemmas.back().empty()) << name;
        rup_oracle rup(f.clauses);
        for (std::size_t k = 0; k < lemmas.size(); k++) {
            ASSERT_TRUE(rup.implied(lemmas[k])) << name << " lemma " << k;
            rup.add(lemmas[k]);
        }
        // minisat: every lemma of a short proof, an even sample of a long one
        const std::size_t step = lemmas.size() <= 120 ? 1 : lemmas.size() / 12;
        std::vector<std::future<int>> jobs;
        for (std::size_t k = 0; k < lemmas.size(); k += step) {
            formula g = f;
            g.clauses.insert(g.clauses.end(), lemmas.begin(), lemmas.begin() + std::ptrdiff_t(k));
            std::vector<int> negated;
            for (int l : lemmas[k]) negated.push_back(-l);
            jobs.push_back(std::async(std::launch::async, [g, negated, k, &name] {
                (void)name;
                return minisat_status_at(g, negated, "lemma" + std::to_string(k));
            }));
            if (jobs.size() == 8 || k + step >= lemmas.size()) {
                for (auto& j : jobs) EXPECT_EQ(j.get(), 20) << name;
                jobs.clear();
            }
        }
    }
}

// Text LRAT proofs pass the tests' own hint checker and end with the empty clause.
TEST(ProofCorpus, LratProofsPassAnIndependentHintCheck) {
    auto files = corpus("unsat");
    for (auto& g : generated_unsat()) files.push_back(g);
    for (const auto& [name, f] : files) {
        const run_result r = run(f, checking(true), true);
        ASSERT_EQ(r.status, 20) << name;
        bool empty = false;
        EXPECT_EQ(proof_test::check_lrat_text(f.clauses, r.proof, empty), "") << name;
        EXPECT_TRUE(empty) << name;
    }
}

// A clause that does not follow, or a chain that proves nothing, is reported
// and turns the run's answer into an error.
TEST(ProofFaults, InjectedFaultsAreReported) {
    for (bool lrat : {false, true}) {
        cdst::cd_solver s(checking(lrat));
        s.init();
        load(s, random_ksat(30, 100, 3, 5));
        ASSERT_EQ(s.solve(), 10);
        cdst::Proof* p = cdst::proof_of(*s.internal);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->failures(), 0u);
        cdst::raw_clause bogus;  // contradicts the model just found, so it does not follow
        bogus.id = ++s.internal->clause_id;
        for (int v = 1; v <= 3; v++) bogus.lits.push_back(s.val(v) > 0 ? -v : v);
        // chains off: the forward checker; chains on: the builder (and LRAT checker)
        p->add_derived_clause(bogus);
        EXPECT_GT(p->failures(), 0u) << lrat;
        EXPECT_EQ(cdst::finish_proof(*s.internal, 10), 101) << lrat;
    }
    {  // a corrupted chain reaching the LRAT checker directly
        cdst::cd_solver s(checking(true));
        s.init();
        load(s, implication_chain(5, false));
        ASSERT_EQ(s.solve(), 10);
        cdst::Proof* p = cdst::proof_of(*s.internal);
        cdst::raw_clause c;
        c.id = ++s.internal->clause_id;
        c.lits = {5};
        p->lrat_checker->add_derived_clause(c, {2, 3});  // x1 missing: 2 is not unit
        EXPECT_EQ(p->failures(), 1u);
    }
}

// The proof file option: written where asked, in the form the options choose;
// a file that cannot be opened or written makes the run an error.
TEST(ProofFile, WrittenThroughTheOption) {
    const formula f = pigeonhole(4);
    struct row {
        bool binary, lrat;
    };
    for (const row& r : std::vector<row>{{false, false}, {true, false}, {false, true}, {true, true}}) {
        cdst::options o = cdst::options::defaults();
        o.proof_file = tmp_path("out.proof");
        o.binary_mode = r.binary;
        o.lrat_use = r.lrat;
        std::string text;
        {
            cdst::cd_solver s(o);
            s.init();
            s.reserve(f.vars);
            ASSERT_TRUE(cdst::attach_proof_file(*s.internal, unsigned(f.clauses.size())));
            load(s, f);
            EXPECT_EQ(cdst::finish_proof(*s.internal, s.solve()), 20);
        }
        std::ifstream in(o.proof_file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        std::remove(o.proof_file.c_str());
        ASSERT_FALSE(text.empty());
        if (!r.binary && r.lrat) {
            bool empty = false;
            EXPECT_EQ(proof_test::check_lrat_text(f.clauses, text, empty), "");
            EXPECT_TRUE(empty);
        } else if (!r.binary) {
            bool one = false;
            EXPECT_TRUE(drat_lemmas(text, one).back().empty());
        } else if (!r.lrat) {  // binary clausal proof: every lemma implied, the last one empty
            std::vector<std::pair<char, std::vector<int>>> records;
            ASSERT_TRUE(decode_binary_drat(text, records));
            rup_oracle rup(f.clauses);
            std::vector<int> last = {0};
            for (const auto& [tag, c] : records)
                if (tag == 'a') {
                    EXPECT_TRUE(rup.implied(c));
                    rup.add(c);
                    last = c;
                }
            EXPECT_TRUE(last.empty());
        } else {  // binary LRAT: its first addition carries the first free id
            ASSERT_GT(text.size(), 2u);
            EXPECT_TRUE(text[0] == 'a' || text[0] == 'd');
        }
    }
    // A folder that does not exist, and a file that cannot grow (as on a full disk).
    zk::test::temp_dir dir("cdst_proof_failures");
    const std::string missing = (dir / "missing" / "x.proof").string(), full = (dir / "full.proof").string();
    for (const std::string& bad : {missing, full}) {
        std::optional<zk::test::no_room_for_files> no_room;
        if (bad == full) no_room.emplace();
        cdst::options o = cdst::options::defaults();
        o.proof_file = bad;
        cdst::cd_solver s(o);
        s.init();
        s.reserve(f.vars);
        const bool opened = cdst::attach_proof_file(*s.internal, unsigned(f.clauses.size()));
        EXPECT_EQ(opened, bad == full) << bad;
        if (!opened) continue;
        load(s, f);
        EXPECT_EQ(cdst::finish_proof(*s.internal, s.solve()), 101) << bad;
    }
}

// In-place changes of a clause become a derived copy under a new id and the
// deletion of the old one (FRAT text shows both with ids).
TEST(ProofEvents, ReplacingStrengtheningAndFlushing) {
    cdst::options o = cdst::options::defaults();
    cdst::cd_solver s(o);
    s.init();
    s.reserve(4);
    auto mem = std::make_shared<proof_test::memory_file>();
    cdst::connect_tracer(*s.internal, std::make_shared<cdst::Tracer>(mem, "mem", false, false, true, false));
    s.add(-4), s.add(0);  // id 1, fixes -4 at the root
    cdst::InternalState& in = *s.internal;
    const int e1 = in.external->e2i[1], e2 = in.external->e2i[2], e3 = in.external->e2i[3], e4 = in.external->e2i[4];
    const cdst::cref r = in.new_clause({e1, e2, e2, e3, e4}, true, 2);
    const std::int32_t old = in.cl(r)->id;
    mem->data.clear();
    cdst::proof_strengthen_clause(in, in.cl(r), e2);
    const std::int32_t mid = in.cl(r)->id;
    EXPECT_GT(mid, old);
    EXPECT_EQ(mem->data, "a " + std::to_string(mid) + "  1 3 4 0\nd " + std::to_string(old) + "  1 2 2 3 4 0\n");
    mem->data.clear();
    cdst::proof_flush_clause(in, in.cl(r));  // the arena record still holds 2 2: only -4 is fixed false
    const std::int32_t last = in.cl(r)->id;
    EXPECT_EQ(mem->data, "a " + std::to_string(last) + "  1 2 2 3 0\nd " + std::to_string(mid) + "  1 2 2 3 4 0\n");
    // the chain of a flush with chains supplied by the engine: unit ids of the
    // dropped literals, then the clause itself; also when nothing is dropped
    cdst::Proof own(&in, true, false);
    auto lrat_mem = std::make_shared<proof_test::memory_file>();
    own.tracer = std::make_shared<cdst::Tracer>(lrat_mem, "mem", false, true, false, false);
    const cdst::cref q = in.new_clause({e1, e2, e4}, true, 2), u = in.new_clause({e1, e3}, true, 2);
    const std::int32_t qid = in.cl(q)->id, uid = in.cl(u)->id;
    own.flush_clause(*in.cl(q));
    own.flush_clause(*in.cl(u));
    const std::int32_t q2 = in.cl(q)->id, u2 = in.cl(u)->id;
    const std::string a = std::to_string(q2), b = std::to_string(u2);
    EXPECT_EQ(lrat_mem->data, a + "  1 2 0 1 " + std::to_string(qid) + " 0\n" + a + "  d " + std::to_string(qid) + "  0\n" +
                                  b + "  1 3 0 " + std::to_string(uid) + " 0\n");
    EXPECT_EQ(own.tracer->delete_ids, (std::vector<unsigned>{unsigned(uid)}));  // waits for the next addition
}

// A whole FRAT run: every deletion and finalization names a live clause with
// its literals, every live clause is finalized once, every addition follows.
TEST(ProofFile, FratRunIsConsistent) {
    const formula f = pigeonhole(5);
    cdst::options o = cdst::options::defaults();
    o.reduce_interval = 10;  // deletions early
    cdst::cd_solver s(o);
    s.init();
    s.reserve(f.vars);
    s.internal->set_original_count(std::int32_t(f.clauses.size()));
    auto mem = std::make_shared<proof_test::memory_file>();
    cdst::connect_tracer(*s.internal, std::make_shared<cdst::Tracer>(mem, "mem", false, false, true, false));
    load(s, f);
    ASSERT_EQ(cdst::finish_proof(*s.internal, s.solve()), 20);
    std::map<long, std::multiset<int>> live;
    std::set<long> finalized;
    rup_oracle rup(f.clauses);
    std::istringstream in(mem->data);
    std::string line;
    long originals = 0, deletions = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        char tag;
        long id;
        ASSERT_TRUE(ls >> tag >> id) << line;
        std::vector<int> lits;
        int x;
        while (ls >> x && x) lits.push_back(x);
        const std::multiset<int> set(lits.begin(), lits.end());
        switch (tag) {
            case 'o':
                originals++;
                EXPECT_EQ(lits, f.clauses[std::size_t(id - 1)]) << line;
                EXPECT_TRUE(live.emplace(id, set).second) << line;
                break;
            case 'a':
                EXPECT_TRUE(rup.implied(lits)) << line;
                rup.add(lits);
                EXPECT_TRUE(live.emplace(id, set).second) << line;
                break;
            case 'd':
                deletions++;
                ASSERT_TRUE(live.count(id)) << line;
                EXPECT_EQ(live[id], set) << line;
                live.erase(id);
                break;
            case 'f':
                ASSERT_TRUE(live.count(id)) << line;
                EXPECT_EQ(live[id], set) << line;
                EXPECT_TRUE(finalized.insert(id).second) << line;
                break;
            default: FAIL() << line;
        }
    }
    EXPECT_EQ(originals, long(f.clauses.size()));
    EXPECT_GT(deletions, 0);
    EXPECT_EQ(finalized.size(), live.size());
}


// A pseudo-Boolean proof of a run: header with the original count, one
// "pol" / "e" pair per derived clause, conclusion naming the empty clause.
TEST(ProofFile, PseudoBooleanRunFrame) {
    const formula f = pigeonhole(3);
    cdst::options o = cdst::options::defaults();
    o.lrat_use = true;
    cdst::cd_solver s(o);
    s.init();
    auto mem = std::make_shared<proof_test::memory_file>();
    load_traced(s, f, mem, true, true);
    ASSERT_EQ(cdst::finish_proof(*s.internal, s.solve()), 20);
    std::istringstream in(mem->data);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "pseudo-Boolean proof version 2.0");
    EXPECT_EQ(lines[1], "f " + std::to_string(f.clauses.size()));
    const std::size_t n = lines.size();
    EXPECT_EQ(lines[n - 3], "output NONE");
    EXPECT_EQ(lines[n - 2], "conclusion UNSAT : " + std::to_string(cdst::proof_of(*s.internal)->empty_clause_id) + " ");
    EXPECT_EQ(lines[n - 1], "end pseudo-Boolean proof");
    ASSERT_EQ((n - 5) % 2, 0u);
    for (std::size_t i = 2; i + 3 < n; i += 2) {
        EXPECT_EQ(lines[i].rfind("pol ", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i + 1].rfind("e -1 ", 0), 0u) << lines[i + 1];
        EXPECT_NE(lines[i + 1].find(">= 1 ;"), std::string::npos) << lines[i + 1];
    }
    EXPECT_EQ(lines[n - 4], "e -1 >= 1 ;");  // the empty clause is the last step
}
