// Self-checks of the search core on hand-built states of a loaded solver:
// what each check logs (message, its arguments and the operation named in
// the log line) and what the checked operation answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/framework/log_capture.h"
#include "tests/ksat/ksat_fixture.h"

namespace {

using kis::ksat_solver;
using ksat_test::root_solver;

// Five variables, each in some clause, none fixed by the input.
glcs_test::cnf five_variables() {
    glcs_test::cnf f;
    f.nvars = 5;
    f.clauses = {{1, 2, 3}, {-1, 4, 5}, {2, -3, -5}, {-2, -4, 5}};
    return f;
}

// Level 1 decides c, level 2 implies a by the binary clause (a or not c);
// b is set true at level 2 without a place on the trail, so that a
// conflict on not a and not b leaves two open literals of level 2 of which
// the trail holds one: the first-UIP walk runs off the trail's start.
void off_trail_conflict(ksat_solver& s, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    s.frames.push_back(kis::frame_t{0, static_cast<std::int32_t>(c), static_cast<std::uint32_t>(s.trail.size()), 0, 0});
    s.level = 1;
    s.assign_literal(false, 1, false, false, c, kis::decision_reason);
    s.frames.push_back(kis::frame_t{0, -1, static_cast<std::uint32_t>(s.trail.size()), 0, 0});
    s.level = 2;
    s.assign_literal(false, 2, true, false, a, c ^ 1u);
    s.values[b] = 1;
    s.values[b ^ 1u] = -1;
    s.assigned[b >> 1].level = 2;
    s.propagated = s.trail.size();
}

TEST(KsatCoreSelfCheck, MessagesNameTheirOperationAndArguments) {
    zk::test::log_capture cap("ksat_core_self_check");
    cap.params().set_bool(zk::store::fw::log_func_name, true);
    cap.log().show_function_name(true);
    kis::register_parameters(cap.params());
    struct row {
        const char* what;
        std::function<int(root_solver&)> call;  // the operation's answer
        int answer;
        std::string function, message;
    };
    const row rows[] = {
        {"focused choice without a search position",
         [](root_solver& r) {
             r.s->queue.search = -1;
             return static_cast<int>(r.s->last_enqueued_unassigned_variable());
         },
         0, "kis::ksat_solver::is_valid_index", "Invalid literal <-1>. Literal count = <10>"},
        {"missing conflict", [](root_solver& r) { return r.s->analyze_conflict(nullptr); }, 101,
         "kis::ksat_solver::one_literal_on_conflict_level", "Conflict is null!"},
        {"conflict of one literal",
         [](root_solver& r) {
             kis::clause* cc = r.s->conflict_clause();
             cc->size = 1;
             cc->lits()[0] = r.lit(1);
             return r.s->analyze_conflict(cc);
         },
         101, "kis::ksat_solver::one_literal_on_conflict_level", "Conflict size <1> is less 1."},
        {"first-UIP walk past the trail's start",
         [](root_solver& r) {
             const std::uint32_t a = r.lit(1), b = r.lit(2), c = r.lit(3);
             off_trail_conflict(*r.s, a, b, c);
             kis::clause* cc = r.s->conflict_clause();
             cc->size = 2;
             cc->lits()[0] = a ^ 1u;
             cc->lits()[1] = b ^ 1u;
             int status = 0;
             EXPECT_EQ(r.s->ksat_deduce_first_uip_clause(cc, status), nullptr);
             return status;
         },
         // the literal looked at last is c, the first literal of the trail
         -111, "kis::ksat_solver::ksat_deduce_first_uip_clause", "Out of range for trail. (trail size = <2>){"},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.what);
        root_solver r(five_variables(), false);
        cap.take();
        EXPECT_EQ(x.call(r), x.answer);
        const std::string log = cap.take();
        const std::size_t at = log.find(x.message);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no \"" << x.message << "\" in:\n" << log;
            continue;
        }
        const std::size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at);
        EXPECT_NE(log.substr(line, at - line).find(x.function + "("), std::string::npos) << log;
        if (std::string(x.what) == "first-UIP walk past the trail's start") {
            EXPECT_NE(log.find(x.message + std::to_string(r.lit(3)) + "}"), std::string::npos) << log;
        }
    }
}

}  // namespace
