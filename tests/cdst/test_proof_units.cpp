// Proof observers in isolation: the bytes of every proof record form, the
// LRAT checker's verdicts, the forward checker and the chain builder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "proof_test_util.h"
#include "sat/cdst/proof/checker.h"
#include "sat/cdst/proof/lrat_builder.h"
#include "sat/cdst/proof/lrat_checker.h"
#include "sat/cdst/proof/tracer.h"
#include "tests/framework/log_capture.h"

using proof_test::memory_file;

namespace {

// Builds the input the observers under test take. The id is given by hand so that chains and
// expected bytes can name it, and the literals go in unsorted and unchecked, so a 0, a duplicate
// or a tautology reaches the observer as written.
cdst::raw_clause rc(std::int32_t id, std::vector<int> lits) {
    cdst::raw_clause c;
    c.id = id;
    c.lits = std::move(lits);
    return c;
}

// The fields stand in the order of the Tracer constructor's last four arguments. The tests fill
// them by position, so a changed order here would silently select other record forms.
struct form {
    bool binary, lrat, frat, veripb;
};

// The caller keeps its own share of the memory file, so the bytes can still be read from f->data
// when the tracer is a temporary that is already gone.
std::shared_ptr<cdst::Tracer> tracer(const std::shared_ptr<memory_file>& f, form m) {
    return std::make_shared<cdst::Tracer>(f, "mem.proof", m.binary, m.lrat, m.frat, m.veripb);
}

}  // namespace

// Each record form on the clause (1, -3) with id 12 and chain (5, 9).
TEST(ProofTracer, RecordBytes) {
    struct row {
        const char* name;
        form m;
        std::string expected;
    };
    // In the binary forms a literal l is coded as 2*|l|, plus 1 when negative: 1 gives 02 and -3
    // gives 07. The clause's own id is written plain (12 is 0c), but chain ids are doubled (5 is
    // 0a, 9 is 12). The strings carry an explicit length because they hold zero bytes, where a
    // plain C string would end. The pseudo-Boolean form lists the chain backwards, 9 before 5.
    const std::vector<row> rows = {
        {"drat binary", {true, false, false, false}, std::string("a\x02\x07\x00", 4)},
        {"drat text", {false, false, false, false}, "1 -3 0\n"},
        {"lrat binary", {true, true, false, false}, std::string("a\x0c\x02\x07\x00\x0a\x12\x00", 8)},
        {"lrat text", {false, true, false, false}, "12  1 -3 0 5 9 0\n"},
        {"frat binary", {true, true, true, false}, std::string("a\x0c\x02\x07\x00l\x0a\x12\x00", 9)},
        {"frat text", {false, true, true, false}, "a 12  1 -3 0  l 5  9  0\n"},
        {"pseudo-Boolean", {false, true, false, true}, "pol 9 5  + s\ne -1 1 x1 1 ~x3 >= 1 ;\n"},
    };
    for (const row& r : rows) {
        auto f = std::make_shared<memory_file>();
        auto t = tracer(f, r.m);
        // The forms with lrat set take the overload with a chain; plain DRAT takes the one
        // without.
        if (r.m.lrat) t->add_derived_clause(rc(12, {1, -3}), {5, 9});
        else t->add_derived_clause(rc(12, {1, -3}));
        EXPECT_EQ(f->data, r.expected) << r.name;
        EXPECT_EQ(t->added, 1u) << r.name;
        EXPECT_EQ(t->failures, 0u) << r.name;
    }
}

TEST(ProofTracer, VarintsDeletionsAndFrames) {
    {  // literal codes of two bytes and more, deletion record
        auto f = std::make_shared<memory_file>();
        auto t = tracer(f, {true, false, false, false});
        // The codes are 128, 129 and 16384, written seven bits at a time, lowest first, with the
        // top bit set on all bytes but the last: 128 becomes 80 01 and 16384 becomes 80 80 01.
        t->add_derived_clause(rc(1, {64, -64, 8192}));
        t->delete_clause(rc(1, {64, -64, 8192}));
        // Each record has 1 tag byte, 2 + 2 + 3 literal bytes and a closing zero, so two records
        // make 18. The string is split before the d because \x00d would be read as one hex escape.
        EXPECT_EQ(f->data, std::string("a\x80\x01\x81\x01\x80\x80\x01\x00"
                                       "d\x80\x01\x81\x01\x80\x80\x01\x00",
                                       18));
    }
    {  // text deletion
        auto f = std::make_shared<memory_file>();
        tracer(f, {false, false, false, false})->delete_clause(rc(3, {2, -5}));
        EXPECT_EQ(f->data, "d 2 -5 0\n");
    }
    {  // LRAT: pending deletions go before the next addition, tagged with the previous id
        auto f = std::make_shared<memory_file>();
        auto t = tracer(f, {false, true, false, false});
        // No clause has been added yet when the deletions are written, so this id, 11, becomes
        // their tag.
        t->set_first_id(11);
        t->delete_clause(rc(4, {1}));
        t->delete_clause(rc(7, {2}));
        t->add_derived_clause(rc(12, {1, -3}), {5, 9});
        // The second addition shows that the pending list is emptied once written: no deletion
        // line appears between 12 and 13. An empty clause leaves just the 0 after its id.
        t->add_derived_clause(rc(13, {}), {12, 3});
        EXPECT_EQ(f->data, "11  d 4  7  0\n12  1 -3 0 5 9 0\n13  0 12 3 0\n");
    }
    {  // binary LRAT deletion record
        auto f = std::make_shared<memory_file>();
        auto t = tracer(f, {true, true, false, false});
        t->delete_clause(rc(4, {1}));
        t->delete_clause(rc(7, {2}));
        t->add_derived_clause(rc(12, {}), {5});
        // Unlike the text form, the binary deletion record has no leading id. It holds just the
        // doubled ids, 4 as 08 and 7 as 0e. The split keeps the zero byte and the following tag a
        // from merging into one hex escape.
        EXPECT_EQ(f->data, std::string("d\x08\x0e\x00" "a\x0c\x00\x0a\x00", 9));
    }
    {  // FRAT: a clause given with an empty chain still gets its hint record
        for (const bool binary : {true, false}) {
            auto f = std::make_shared<memory_file>();
            tracer(f, {binary, true, true, false})->add_derived_clause(rc(12, {1, -3}), {});
            EXPECT_EQ(f->data, binary ? std::string("a\x0c\x02\x07\x00l\x00", 7) : "a 12  1 -3 0  l 0\n") << binary;
        }
    }
    {  // FRAT originals, deletions and finalization
        auto f = std::make_shared<memory_file>();
        // In FRAT a deletion is written at once and with its literals, whereas LRAT holds it back
        // and names ids only.
        auto t = tracer(f, {false, true, true, false});
        t->add_original_clause(rc(1, {1, 2}));
        t->delete_clause(rc(1, {1, 2}));
        t->finalize_clause(rc(2, {-1}));
        EXPECT_EQ(f->data, "o 1  1 2 0\nd 1  1 2 0\nf 2  -1 0\n");
    }
    {  // pseudo-Boolean header, empty chain, conclusion
        auto f = std::make_shared<memory_file>();
        auto t = tracer(f, {false, true, false, true});
        // This call writes the two header lines, so it has to come before the first clause.
        t->set_first_id(7);
        t->add_derived_clause(rc(8, {-2}), {});
        // The argument is the id the conclusion names. Clause 8 is (-2) here, not the empty
        // clause, so this block fixes the text of the frame and not a valid proof.
        t->finalize_proof(8);
        EXPECT_EQ(f->data,
                  "pseudo-Boolean proof version 2.0\nf 7\npol \ne -1 1 ~x2 >= 1 ;\n"
                  "output NONE\nconclusion UNSAT : 8 \nend pseudo-Boolean proof\n");
    }
}

TEST(ProofTracer, MissingOrFailingFileIsCounted) {
    // Without a file, set_first_id and add_derived_clause each have to count a failure, which
    // gives the lower bound of 2. The clause must not count as added, since nothing was written.
    auto none = std::make_shared<cdst::Tracer>(nullptr, "absent.proof", false, false, false, false);
    none->set_first_id(3);
    none->add_derived_clause(rc(4, {1}));
    EXPECT_EQ(none->added, 0u);
    EXPECT_GE(none->failures, 2u);
    // Both output forms are tried, so a write error has to be noticed in text and in binary mode
    // alike.
    for (bool binary : {false, true}) {
        auto f = std::make_shared<memory_file>();
        f->broken = true;
        auto t = tracer(f, {binary, false, false, false});
        t->add_derived_clause(rc(4, {1, 2}));
        EXPECT_GT(t->failures, 0u) << binary;
    }
}

namespace {
// LRAT checker over the clauses 1: (1 2), 2: (-1 2), 3: (1 -2), 4: (-1 -2 3).
std::unique_ptr<cdst::LratChecker> lrat_base(bool external = false) {
    // The second argument turns chain checking on. The third marks chains as coming from the
    // builder, which lifts the check that the resolvent equals the clause.
    auto c = std::make_unique<cdst::LratChecker>(nullptr, true, external);
    c->add_original_clause(rc(1, {1, 2}));
    c->add_original_clause(rc(2, {-1, 2}));
    c->add_original_clause(rc(3, {1, -2}));
    c->add_original_clause(rc(4, {-1, -2, 3}));
    return c;
}
}  // namespace

// A chain is accepted when the negated clause, propagated through the named clauses in order, ends
// in a conflict. For (2) with chain 1, 2: -2 makes clause 1 give 1, and then clause 2, (-1 2), is
// false. With chain 1 alone the run stops after 1 is set, without a conflict.
TEST(ProofLratChecker, ChainVerdicts) {
    struct row {
        const char* name;
        std::vector<int> clause;
        std::vector<unsigned> chain;
        bool external;
        bool ok;
    };
    // Some rows depend on the external flag. Chain 1, 2 resolves to (2), which is narrower than
    // the clause (2 3), and passes because the flag is set. In the row with chain 4, 1, 2, clause
    // 4 holds -2, which the negated clause makes true, so it cannot act as a unit.
    const std::vector<row> rows = {
        {"resolution", {2}, {1, 2}, false, true},
        {"longer chain", {-2, 3}, {3, 4}, false, true},
        {"conflict before the end", {2}, {1, 2, 3}, true, true},
        {"unit clause not unit", {2}, {4, 1, 2}, false, false},
        {"no conflict", {2}, {1}, false, false},
        {"empty chain", {2}, {}, false, false},
        {"unknown id", {2}, {1, 99}, false, false},
        {"id used twice", {3}, {1, 1, 2}, true, false},
        {"resolvent check skipped for builder chains", {2, 3}, {1, 2}, true, true},
        {"tautology with chain", {1, -1}, {1}, false, false},
        {"tautology without chain", {1, -1}, {}, false, true},
    };
    for (const row& r : rows) {
        // A fresh checker per row keeps a refused chain from affecting the failure count or the
        // stored clauses of the next row.
        auto c = lrat_base(r.external);
        c->add_derived_clause(rc(10, r.clause), r.chain);
        EXPECT_EQ(c->failures == 0, r.ok) << r.name;
        // An accepted clause joins the four base clauses, while a refused one is not stored and so
        // cannot support later chains.
        EXPECT_EQ(c->stored(), r.ok ? 5u : 4u) << r.name;
    }
}

TEST(ProofLratChecker, DeletionFinalizationAndUncheckedMode) {
    auto c = lrat_base();
    c->delete_clause(rc(99, {1}));
    EXPECT_EQ(c->failures, 1u);  // unknown
    // A literal mismatch is counted but does not keep the clause alive, which is why deleting id 1
    // again with the right literals fails below.
    c->delete_clause(rc(1, {1}));
    EXPECT_EQ(c->failures, 2u);  // stored literal 2 missing, still deleted
    c->delete_clause(rc(1, {1, 2}));
    EXPECT_EQ(c->failures, 3u);  // deleted twice
    EXPECT_EQ(c->stored(), 3u);
    for (std::int32_t id : {2, 3}) c->finalize_clause(rc(id, id == 2 ? std::vector<int>{-1, 2} : std::vector<int>{1, -2}));
    // The failed final check is itself counted, taking failures from 3 to 4.
    EXPECT_FALSE(c->finalize_check());  // clause 4 not finalized
    EXPECT_EQ(c->failures, 4u);
    c = lrat_base();
    // The literals of clauses 1 and 4 come in another order than stored, so finalization has to
    // compare them as a set.
    for (auto [id, lits] : std::vector<std::pair<int, std::vector<int>>>{{1, {2, 1}}, {2, {-1, 2}}, {3, {1, -2}}, {4, {3, -2, -1}}})
        c->finalize_clause(rc(id, lits));
    EXPECT_TRUE(c->finalize_check());
    EXPECT_EQ(c->failures, 0u);
    // with chains off, derived clauses are stored unchecked; with chains on they are refused
    cdst::LratChecker off(nullptr, false, false);
    // No chain is passed here, and (5) follows from nothing; it is stored because this checker was
    // built with chains off.
    off.add_derived_clause(rc(1, {5}));
    EXPECT_EQ(off.stored(), 1u);
    EXPECT_EQ(off.failures, 0u);
    cdst::LratChecker zero(nullptr, false, false);  // a 0 inside a clause is reported and skipped
    zero.add_original_clause(rc(1, {3, 0, -4}));
    EXPECT_EQ(zero.failures, 1u);
    // The clause was stored without its 0, as (3 -4), so these two literals match it and the count
    // stays at the one failure from adding it.
    zero.finalize_clause(rc(1, {-4, 3}));
    EXPECT_TRUE(zero.finalize_check());
    EXPECT_EQ(zero.failures, 1u);
    cdst::LratChecker on(nullptr, true, false);
    on.add_derived_clause(rc(1, {5}));
    EXPECT_EQ(on.stored(), 0u);
    EXPECT_EQ(on.failures, 1u);
}

TEST(ProofLratChecker, ManyClausesSurviveTableGrowthAndCollection) {
    cdst::LratChecker c(nullptr, true, false);
    // Clause i is (i i+1), so neighbouring clauses share a variable. The 3000 entries are there to
    // make the table grow while earlier ids must stay findable.
    for (int i = 1; i <= 3000; i++) c.add_original_clause(rc(i, {i, i + 1}));
    // Deletes two thirds of the clauses with their literals swapped. Clauses 2001 to 3000 remain,
    // and each deletion must find its clause after the table has changed size.
    for (int i = 1; i <= 2000; i++) c.delete_clause(rc(i, {i + 1, i}));
    EXPECT_EQ(c.failures, 0u);
    EXPECT_EQ(c.stored(), 1000u);
    c.add_original_clause(rc(5000, {-2001}));
    // Clause 5000 sets -2001 and clause 2001 then gives 2002. Clause 2002, (2002 2003), is
    // satisfied by that, so the chain stalls and never reaches 3001.
    c.add_derived_clause(rc(5001, {3001}), {5000, 2001, 2002, 2003, 2004, 2005});  // not a conflict
    EXPECT_EQ(c.failures, 1u);
}

TEST(ProofForwardChecker, ReverseUnitPropagation) {
    cdst::Checker c(nullptr);
    c.add_original_clause(rc(1, {1, 2}));
    c.add_original_clause(rc(2, {-1, 2}));
    c.add_original_clause(rc(3, {-2, 3, 4}));
    // Assuming -2, clause 1 gives 1 and clause 2 becomes false. From here on 2 is a unit fixed at
    // the root.
    c.add_derived_clause(rc(4, {2}));        // RUP
    EXPECT_EQ(c.failures, 0u);
    // Assuming -3, the root unit 2 and clause 3 give 4, and propagation ends without a conflict.
    c.add_derived_clause(rc(5, {3}));        // not implied
    EXPECT_EQ(c.failures, 1u);
    c.delete_clause(rc(9, {5, 6}));          // unknown
    EXPECT_EQ(c.failures, 2u);
    c.delete_clause(rc(3, {4, -2, 3}));      // known, any order, -2 false at the root since
    EXPECT_EQ(c.failures, 2u);
    // Before the deletion, clause 3 together with the unit 2 implied this clause. The failure also
    // shows that the refused (3) was not kept, since it would imply (3 4) by itself.
    c.add_derived_clause(rc(7, {3, 4}));     // its support is gone
    EXPECT_EQ(c.failures, 3u);
    // Contradicts the derived unit 2, so the clause set becomes inconsistent. After that
    // add_derived_clause answers false, even for the new variable 7.
    c.add_original_clause(rc(8, {-2}));
    EXPECT_TRUE(c.is_inconsistent());
    EXPECT_FALSE(c.add_derived_clause(rc(9, {7})));
}

TEST(ProofLratBuilder, ChainsPassTheLratChecker) {
    // x1 -> x2 -> x3 -> x4, x1 v x4, and a clause unrelated to the chain
    const std::vector<std::vector<int>> f = {{-1, 2}, {-2, 3}, {-3, 4}, {1, 4}, {5, 6, 7}};
    cdst::LratBuilder b(nullptr);
    // The checker takes builder chains, so its external flag is set. Both observers get the same
    // clauses under the same ids; otherwise a chain built by one would name other clauses in the
    // other.
    cdst::LratChecker c(nullptr, true, true);
    for (std::size_t i = 0; i < f.size(); i++) {
        b.add_original_clause(rc(std::int32_t(i + 1), f[i]));
        c.add_original_clause(rc(std::int32_t(i + 1), f[i]));
    }
    struct row {
        std::vector<int> clause;
        bool implied;
    };
    // For (-1 4) the assumptions 1 and -4 propagate through 2 and 3 to a conflict in clause 3. The
    // row (-2 4 4) has a duplicate literal and (3 -3) is a tautology. The empty clause is not
    // implied while the set is consistent.
    const std::vector<row> rows = {{{-1, 4}, true}, {{4}, true}, {{-2, 4, 4}, true}, {{5}, false}, {{3, -3}, true}, {{}, false}};
    std::int32_t id = 10;
    for (const row& r : rows) {
        std::vector<unsigned> chain;
        // Failures add up over the rows, so each row is judged by the change in the count: it must
        // stay the same exactly when the clause is implied.
        const std::uint64_t before = b.failures;
        const bool ok = b.add_clause_get_proof(rc(id, r.clause), chain);
        EXPECT_EQ(ok, r.implied) << id;
        EXPECT_EQ(b.failures == before, r.implied) << id;
        // An implied clause may come with an empty chain, as a tautology needs none, and then
        // there is no chain for the LRAT checker to verify.
        if (ok && !chain.empty()) {
            c.add_derived_clause(rc(id, r.clause), chain);
            EXPECT_EQ(c.failures, 0u) << id;
        }
        // The id also grows after a refused row, so the id in a failure message tells the row: 10
        // is the first, 15 the last.
        id++;
    }
    // after adding the unit -4 the set is inconsistent: two clauses get one and the same chain
    b.add_original_clause(rc(20, {-4}));
    c.add_original_clause(rc(20, {-4}));
    std::vector<unsigned> c1, c2;
    ASSERT_TRUE(b.add_clause_get_proof(rc(21, {5}), c1));
    ASSERT_TRUE(b.add_clause_get_proof(rc(22, {}), c2));
    EXPECT_EQ(c1, c2);
    // Equal chains alone could both be wrong, so the LRAT checker confirms that this one really
    // derives the empty clause. Clause 21 is not given to it, and the chain must work without it.
    c.add_derived_clause(rc(22, {}), c2);
    EXPECT_EQ(c.failures, 0u);
    // deleting the unit restores consistency
    b.delete_clause(rc(20, {-4}));
    std::vector<unsigned> c3;
    EXPECT_FALSE(b.add_clause_get_proof(rc(23, {-5}), c3));
    EXPECT_TRUE(c3.empty());
}

namespace cdst {
// Reaches the checker's internal operations with the inputs that only a
// fault elsewhere could give them.
struct CheckerTestAccess {
    // A reference, not a copy: the calls change the checker under test, which has to outlive this
    // object.
    Checker& c;
    void assign(int l) { c.assign(l); }
    bool backtrack(std::size_t p) { return c.backtrack(p); }
    static std::uint64_t reduce_hash(std::uint64_t h, std::uint64_t n) { return Checker::reduce_hash(h, n); }
    bool enlarge_vars(std::int64_t idx) { return c.enlarge_vars(idx); }
    bool enlarge_clauses() { return c.enlarge_clauses(); }
    bool delete_clause1(CheckerClause* k) { return c.delete_clause1(k); }
    void collect() { c.collect_garbage_clauses(); }
    // This setter and the next overwrite the counters without touching the clauses, so a caller
    // has to restore the true value before the checker is used further.
    void set_garbage_count(std::uint64_t n) { c.num_garbage = n; }
    void set_clause_count(std::uint64_t n) { c.num_clauses = n; }
    signed char val(int l) { return c.val(l); }
    // Values are indexed around size_vars, with l and -l on opposite sides: for 3 and a size of 4
    // these are entries 7 and 1. Setting both to 1 makes a literal and its negation true together,
    // a state that val() must report.
    void break_value(int l) { c.vals[std::size_t(c.size_vars + l)] = 1, c.vals[std::size_t(c.size_vars - l)] = 1; }
    std::uint8_t& mark(int l) { return c.mark(l); }
    std::vector<CheckerWatch>& watchers_of(int l) { return c.watchers_of(l); }
};
}  // namespace cdst

// Every internal-error branch logs its message and answers the neutral value;
// the checker goes on.
TEST(ProofForwardChecker, InternalErrorsAreLoggedAndNeutral) {
    zk::test::log_capture log("checker");
    cdst::Checker c(nullptr);
    c.add_original_clause(rc(1, {1, 2, 3}));  // variables 1..3 known: 4 slots
    cdst::CheckerTestAccess a{c};
    struct row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // A clause of size 1 is one that delete_clause1 refuses.
    cdst::CheckerClause unit_clause;
    unit_clause.size = 1;
    cdst::CheckerClause garbage_clause;  // size 0, with no garbage counted
    // The order matters. The first row leaves 1 assigned, which gives the trail size of 1 in the
    // backtrack message. The row that sets the clause count to 5 puts it back to 1, which the
    // delete_clause1 message prints. Literal indexes here are 2*(|l|-1), plus 1 when negative, so
    // 40 gives 78 and -40 gives 79.
    const std::vector<row> rows = {
        {"assign", [&] { a.assign(1); a.assign(1); }, "Error in assign(): lit=<1>, val=<1>"},
        {"backtrack", [&] { EXPECT_FALSE(a.backtrack(9)); }, "previously_propagated(9) > trail_size(1)"},
        {"reduce_hash size", [&] { EXPECT_EQ(a.reduce_hash(77, 0), 0u); }, "Incorrect size(0) in reduce_hash()"},
        {"enlarge_vars", [&] { EXPECT_FALSE(a.enlarge_vars(0)); }, "Error: incorrect index(0) in enlarge_vars() != 0"},
        {"enlarge_clauses", [&] { a.set_clause_count(5); EXPECT_FALSE(a.enlarge_clauses()); a.set_clause_count(1); },
         "Error: num_clauses(5) != size_clauses(2)"},
        {"delete_clause1 size", [&] { EXPECT_FALSE(a.delete_clause1(&unit_clause)); },
         "Incorrect CheckerClause size (c_size) in Checker.delete_clause1(): c_size=<1>, num_clauses=<1>"},
        {"delete_clause1 garbage", [&] { EXPECT_FALSE(a.delete_clause1(&garbage_clause)); },
         "Incorrect num_garbage in Checker.delete_clause1(): num_garbage=<0>"},
        {"val literal", [&] { EXPECT_EQ(a.val(0), 0); }, "Incorrect lit in Checker.val(): <0>"},
        {"val range", [&] { EXPECT_EQ(a.val(40), 0); }, "Incorrect vals[lit] in Checker.val(): <40>"},
        {"val pair", [&] { a.break_value(3); EXPECT_EQ(a.val(3), 0); }, "Incorrect vals[lit] in Checker.val(): <3>"},
        {"mark", [&] { EXPECT_EQ(a.mark(40), 0); }, "Incorrect u (u >= mark_size) in Checker.mark(): u=<78>, lit=<40>"},
        {"get_watcher", [&] { EXPECT_TRUE(a.watchers_of(-40).empty()); },
         "Incorrect u (u >= watchers_size) in Checker.get_watcher(): u=<79>, lit=<-40>"},
        {"collect", [&] { a.set_garbage_count(3); a.collect(); a.set_garbage_count(0); }, "Error: num_garbage(3) != 0"},
    };
    for (const row& r : rows) {
        // Drops what earlier rows logged, so that a message can only be matched by the row that
        // caused it.
        log.take();
        const std::uint64_t before = c.failures;
        r.call();
        const std::string text = log.take();
        EXPECT_NE(text.find(r.message), std::string::npos) << r.name << ": " << text;
        EXPECT_NE(text.find("{ERROR}"), std::string::npos) << r.name;
        // reduce_hash is static and has no checker object whose failures it could raise, so only
        // its log text and its answer are tested.
        if (std::string(r.name) != "reduce_hash size") { EXPECT_GT(c.failures, before) << r.name; }
    }
}

// A deleted clause is the stored one with exactly its literals: a stored
// clause with a literal false at the root since is not matched by the same
// clause without that literal.
TEST(ProofForwardChecker, DeletionMatchesTheWholeStoredClause) {
    zk::test::log_capture log("checker");
    cdst::Checker c(nullptr);
    c.add_original_clause(rc(1, {1, 2, 3, 4}));
    // Makes 4 false at the root. Clause 1 now has the same meaning as (1 2 3), but its stored form
    // keeps all four literals.
    c.add_original_clause(rc(2, {-4}));
    c.delete_clause(rc(1, {1, 2, 3}));
    EXPECT_EQ(c.failures, 1u);
    // The message prints the literals of the request, three of them, not those of the stored
    // clause.
    EXPECT_NE(log.take().find("Deleted clause not in proof:  [ci=1] {size=3}: 1 2 3 "), std::string::npos);
    // All four literals in reverse order match: order does not count, completeness does. The
    // failure count stays at 1.
    c.delete_clause(rc(1, {4, 3, 2, 1}));
    EXPECT_EQ(c.failures, 1u);
    c.delete_clause(rc(1, {4, 3, 2, 1}));  // gone now
    EXPECT_EQ(c.failures, 2u);
}

// Each observer's messages carry the qualified name of the operation that
// logs them (shown when the log prints function names).
TEST(ProofObserverLog, MessagesNameTheirOperation) {
    zk::test::log_capture cap("cdst_proof_fn");
    cap.params().set_bool(zk::store::fw::log_func_name, true);
    cap.log().set_log_file(cap.base());  // the line switches are read here
    struct row {
        const char* fn;
        const char* message;
        std::function<void()> event;
    };
    // Two LRAT checkers are needed: one with chains on, to refuse clauses, and one with chains off
    // that holds no clause, so finalizing id 3 finds nothing.
    cdst::LratChecker lc(nullptr, true, false), unchecked(nullptr, false, false);
    cdst::Checker fc(nullptr);
    cdst::LratBuilder lb(nullptr);
    // Has no file behind it, to provoke the messages about a missing file. The text tracer below
    // has one but is not binary, which is the other way put_binary_lit can be refused.
    auto none = std::make_shared<cdst::Tracer>(nullptr, "absent.proof", false, true, false, false);
    auto text_file = tracer(std::make_shared<memory_file>(), {false, false, false, false});
    lc.add_original_clause(rc(1, {1, 2}));
    fc.add_original_clause(rc(1, {1, 2}));
    lb.add_original_clause(rc(1, {1, 2}));
    // Two LratChecker deletion messages differ only in the case of their first letter: the capital
    // one is for an unknown id, the small one for a known id with other literals. The search is
    // case-sensitive, so each row must hit its own branch.
    const std::vector<row> rows = {
        {"cdst::LratChecker::add_derived_clause", "Tried to add unproven derived clause:",
         [&] { lc.add_derived_clause(rc(5, {1})); }},
        {"cdst::LratChecker::add_derived_clause", "Failed to check derived clause:",
         [&] { lc.add_derived_clause(rc(6, {1}), {1}); }},
        {"cdst::LratChecker::delete_clause", "Deleted clause not in proof:", [&] { lc.delete_clause(rc(9, {1})); }},
        {"cdst::LratChecker::delete_clause", "deleted clause not in proof:", [&] { lc.delete_clause(rc(1, {1})); }},
        {"cdst::LratChecker::finalize_clause", "Deleted clause not in proof:",
         [&] { unchecked.finalize_clause(rc(3, {2})); }},
        {"cdst::Checker::add_derived_clause", "Failed to check derived clause:",
         [&] { fc.add_derived_clause(rc(7, {3})); }},
        {"cdst::Checker::delete_clause", "Deleted clause not in proof:", [&] { fc.delete_clause(rc(8, {4, 5})); }},
        {"cdst::Checker::import_literal", "Incorrect lit(0) in import_literal()",
         [&] { fc.delete_clause(rc(1, {1, 0, 2})); }},
        {"cdst::LratBuilder::add_clause_get_proof", "Failed to build chain for clause:", [&] {
             std::vector<unsigned> chain;
             lb.add_clause_get_proof(rc(7, {3}), chain);
         }},
        {"cdst::LratBuilder::delete_clause", "Deleted clause not in proof:", [&] { lb.delete_clause(rc(9, {1})); }},
        {"cdst::LratBuilder::new_clause", "LRAT BUILDER clause not added to watchers:",
         [&] { lb.add_original_clause(rc(2, {4, -4, 5})); }},
        {"cdst::Tracer::set_first_id", "Tracer file for set_first not found.", [&] { none->set_first_id(3); }},
        {"cdst::Tracer::add_derived_clause", "Tracer file not found.", [&] { none->add_derived_clause(rc(4, {1}), {}); }},
        {"cdst::Tracer::put_binary_lit", "Tracer is not in binary mode or file not found.",
         [&] { text_file->put_binary_lit(3); }},
    };
    // Discards anything logged during the setup above, before the first event runs.
    cap.take();
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        r.event();
        const std::string text = cap.take();
        const std::size_t at = text.find(r.message);
        // Has to stop the test here, because the position is used below to cut out the log line.
        ASSERT_NE(at, std::string::npos) << text;
        // Finds the start of the line holding the message: just after the last newline before it,
        // or 0 when it is on the first line.
        const std::size_t line = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        // Only the part of that line before the message is searched, so a name logged on another
        // line cannot satisfy the test. The added parenthesis demands the complete name:
        // delete_clause( does not match delete_clause1(.
        EXPECT_NE(text.substr(line, at - line).find(std::string(r.fn) + "("), std::string::npos) << text;
    }
}
