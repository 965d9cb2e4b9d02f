// Answer, model and statistics output of the search base.
#include <cstdio>

#include "framework/app/manager_holder.h"
#include "framework/fs/i_file.h"
#include "framework/logs/log.h"
#include "framework/platform/system_info.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;

// A literal counts as true only when its variable has an entry in the model and that value,
// flipped for a negated literal, is l_True. Undefined variables and variables beyond the end of
// the model satisfy nothing. With x1 false and x2 true, the clause {x1, -x2} is falsified; a
// clause without literals is always falsified.
bool soft_falsified(const Soft& s, const std::vector<glcs::lbool>& m) {
    for (glcs::Lit l : s.clause) {
        const std::size_t v = static_cast<std::size_t>(glcs::var(l));
        if (v < m.size() && (m[v] ^ glcs::sign(l)) == glcs::l_True) return false;
    }
    return true;
}
}  // namespace

// The timers stop first because printStats computes the total time from the stop time of
// searchTimer. The status passes through checkedStatus before any bound or model is printed, so
// the switch works on the checked status and not on the one passed in.
void MaxSAT::printAnswer(zk::result_status status) {
    constexpr const char* fn = "omsat::MaxSAT::printAnswer";
    searchTimer.stop();
    stopGlobalTimer();
    printStats();
    zk::result_status s = status;
    // A search that ended undecided but left a model is reported as sat. The promotion comes
    // before checkedStatus, so this model has to pass the check as well.
    if (s == zk::result_status::unknown && !formula->model.empty()) s = zk::result_status::sat;
    s = checkedStatus(s);
    if (s == zk::result_status::sat || s == zk::result_status::optimum) {
        printBound(upperBound);
    } else {
        ZK_LOG(level_type::info, kCat, fn, "%s answer: result code = %d; bound = %s", "MSAT", static_cast<int>(s),
               zk::weight_to_string(upperBound));
    }
    switch (s) {
        case zk::result_status::unknown:
        case zk::result_status::unsat:
        case zk::result_status::error:
        case zk::result_status::timeout:
            // For these statuses print_model takes no values from the model. It still resets the
            // witness and records status, instance name and algorithm, but the empty value list
            // means no witness is printed.
            print_model(s, false);
            ZK_LOG(level_type::info, kCat, fn, "s %s", zk::result_status_text(s));
            break;
        case zk::result_status::sat:
        case zk::result_status::optimum:
            print_model(s, false);
            printUnsatisfiedSoftClauses();
            break;
        default: ZK_LOG(level_type::error, kCat, fn, "Error: Invalid answer result = %d", static_cast<int>(s)); break;
    }
}

// Fills the witness object from formula->model and prints it through a log callback. The result is
// false when there is no witness object, when the format is not FORMAT_MAXSAT, when both output
// switches are off or when the value list is empty; otherwise it is the result of the witness's
// own print.
bool MaxSAT::print_model(zk::result_status s, bool hard_part) {
    constexpr const char* fn = "omsat::MaxSAT::print_model";
    if (!witness) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "Msat witness data was not created.");
        return false;
    }
    witness->reset_data();
    // The hard-part variant never goes to the log output and has its own setting for the file. Its
    // file name also gets a suffix below, which keeps it apart from the ordinary witness of the
    // same instance.
    witness->set_output_switches(hard_part ? false : param_bool(pid::witness_output),
                                 hard_part ? param_bool(pid::witness_hard_in_file) : param_bool(pid::witness_in_file),
                                 param_bool(pid::witness_binary_format));
    if (formula->format != FORMAT_MAXSAT) {
        ZK_LOG(level_type::error, kCat, fn,
               "Unable to print model cause MaxSAT formula format (%d) is not FORMAT_MAXSAT.", formula->format);
        return false;
    }
    std::size_t count = 0;
    const bool answered = s == zk::result_status::sat || s == zk::result_status::optimum;
    if (answered) {
        // The witness lists the variables of the problem as loaded, not the
        // relaxation and encoding variables of the search.
        count = formula->model.size();
        // With 120 model entries and 100 loaded variables, count becomes 100. A model shorter than
        // the loaded formula keeps its own size, so the loop below never reads past its end.
        if (checkFormula && checkFormula->n_vars < count) count = static_cast<std::size_t>(checkFormula->n_vars);
        // The constant part is added only here, on the way out; upperBound itself stays without
        // it. An upperBound of 12, an objective offset of -5 and an empty soft weight of 3 give
        // 10. The sum is signed because an offset can be negative.
        witness->set_optimum_value(static_cast<std::int64_t>(upperBound) + costConstant());
    }
    witness->set_variable_count(count);
    witness->set_input_file_name(hard_part ? instanceName + "_hard_unsat" : instanceName);
    witness->set_algorithm_name("msat");
    witness->set_res_status(s);
    std::vector<std::int32_t> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t v = static_cast<std::int32_t>(i + 1);
        // Witness values are signed variable numbers starting at 1, so entry 4 becomes 5 or -5. A
        // variable the model leaves undefined is written as false.
        values.push_back(formula->model[i] == glcs::l_True ? v : -v);
    }
    witness->set_witness(std::move(values));
    if (answered) witness->complete_variables(declaredVariables);
    if ((witness->is_witness_output() || witness->is_witness_in_file()) && !witness->get_witness().empty()) {
        // The comparison reads the values back from the witness, so it has to come after
        // set_witness. Its percentage is only logged; the return value is not used here.
        compare_prefatory_and_witness();
        return witness->print([](const std::string& line) {
            ZK_LOG(level_type::info, category_type::msat, "omsat::MaxSAT::print_model", "%s", line);
        });
    }
    return false;
}

// In FORMAT_MAXSAT a bound above the hard weight is left out silently. With a hard weight of 10, a
// bound of 10 is still printed and 11 is not.
void MaxSAT::printBound(std::uint64_t bound) {
    if (formula->format == FORMAT_MAXSAT && bound > formula->hard_weight) return;
    ZK_LOG(level_type::info, kCat, "omsat::MaxSAT::printBound", "bound = %s", zk::weight_to_string(bound));
}

// Appends one line to text and leaves what is already there. Variables are shifted by one because
// 0 ends the clause: weight 4 with variable 0 positive and variable 2 negated gives "4 1 -3  0",
// with two spaces before the final 0.
void MaxSAT::printSoftClause(const Soft& c, std::string& text) const {
    if (formula->format != FORMAT_MAXSAT) {
        ZK_LOG(level_type::error, kCat, "omsat::MaxSAT::printSoftClause",
               "Unable to print soft clauses cause Max-SAT formula format (%d) is not FORMAT_MAXSAT.", formula->format);
        return;
    }
    char buf[121];
    std::snprintf(buf, sizeof buf, "%s ", zk::weight_to_string(c.weight).c_str());
    text += buf;
    for (glcs::Lit l : c.clause) {
        if (glcs::sign(l)) text += '-';
        std::snprintf(buf, sizeof buf, "%d ", glcs::var(l) + 1);
        text += buf;
    }
    text += " 0\n";
}

void MaxSAT::printUnsatisfiedSoftClauses() {
    constexpr const char* fn = "omsat::MaxSAT::printUnsatisfiedSoftClauses";
    const std::string path = param_string(pid::print_unsat_soft_file);
    const bool print_soft = param_bool(pid::print_soft);
    // Both settings together write the file; either one alone writes nothing, and says so.
    if (!path.empty() && !print_soft)
        ZK_LOG(level_type::warning, kCat, fn,
               "msat.print_unsat_soft_file <%s> is written only with msat.print_soft on: no file is written.", path);
    else if (path.empty() && print_soft)
        ZK_LOG(level_type::warning, kCat, fn,
               "msat.print_soft is on, but msat.print_unsat_soft_file names no file: no file is written.");
    if (path.empty() || !print_soft) return;
    // The clauses are collected in memory first because the header, which is written before them,
    // needs their count.
    std::string text;
    std::size_t count = 0;
    // A model mapped back from the preprocessed formula answers the input's soft clauses.
    const MaxSATFormula& f = modelReconstructed && checkFormula ? *checkFormula : *formula;
    for (const Soft& s : f.soft_clauses) {
        // The model is taken from formula even when f is checkFormula, because a reconstructed
        // model is stored in formula->model. Taking the clauses from the wrong formula would test
        // them against variables with another meaning.
        if (!soft_falsified(s, formula->model)) continue;
        printSoftClause(s, text);
        ++count;
    }
    // Without a global manager there is no file system to ask; the null file then ends in the same
    // warning as a failed open.
    zk::holder_ptr h = zk::global_manager_holder();
    std::shared_ptr<zk::fs::i_file> file = h ? h->get_file_system().open_write_file(path) : nullptr;
    if (!file || !file->is_opened()) {
        ZK_LOG(level_type::warning, kCat, fn, "Cannot open for writing config file: <%s>", path);
        return;
    }
    char header[28];
    const int n = std::snprintf(header, sizeof header, "p cnf %zd %zd\n",
                                static_cast<std::size_t>(f.n_initial_vars), count);
    // snprintf returns the length it wanted to write, which can exceed the buffer, or a negative
    // value on failure. The clamp keeps write_buf within the 27 characters that header can hold
    // besides its terminator.
    const std::size_t len = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof header - 1);
    if (file->write_buf(header, len) < len) ZK_LOG(level_type::error, kCat, fn, "Cannot write header in file: <%s>", path);
    if (file->write_buf(text.data(), text.size()) < text.size())
        ZK_LOG(level_type::error, kCat, fn, "Cannot write UnsatisfiedSoftClauses in config file: <%s>", path);
    file->close();
}

// Expects searchTimer to be stopped already, since the total time is the difference of its two
// stored times.
void MaxSAT::printStats() {
    constexpr const char* fn = "omsat::MaxSAT::printStats";
    const double ram = static_cast<double>(zk::user_and_system_info().get_app_ram_size(true)) / (1024.0 * 1024.0);
    ZK_LOG(level_type::info, kCat, fn, "   Maximum RAM        = %0.3f MB", ram);
    ZK_LOG(level_type::info, kCat, fn, "   Total time         = %s",
           zk::duration_to_string(static_cast<std::uint64_t>(searchTimer.stop_time - searchTimer.start_time)));
    ZK_LOG(level_type::info, kCat, fn, "   SAT calls          = %d", modelCount);
    ZK_LOG(level_type::info, kCat, fn, "   UNSAT calls        = %d", coreCount);
}

// Returns the percentage of prefatory values that the witness repeats, or 0.0 when they are not in
// use or there are none. The witness values must be set beforehand. Prefatory values 1, -2, 3, 4
// against a witness 1, 2, 3, -4 give two equal and two opposite, hence 50.
double MaxSAT::compare_prefatory_and_witness() {
    constexpr const char* fn = "omsat::MaxSAT::compare_prefatory_and_witness";
    // The witness is in the input's variables; so are the input's prefatory values.
    const std::vector<int>& prefatory =
        modelReconstructed && checkFormula ? checkFormula->prefatory_values : formula->prefatory_values;
    if (!prefatoryUse || prefatory.empty()) return 0.0;
    const std::vector<std::int32_t>& w = witness->get_witness();
    int equal = 0, opposite = 0, invalid = 0;
    for (int p : prefatory) {
        // Widened before the negation, because the smallest int has no positive counterpart in 32
        // bits.
        const std::int64_t m = p < 0 ? -static_cast<std::int64_t>(p) : p;
        if (m >= 1 && static_cast<std::size_t>(m - 1) < w.size()) {
            const std::int32_t v = w[static_cast<std::size_t>(m - 1)];
            // Slot m - 1 of the witness should hold m or -m. For p = -3, slot 2 holding -3 is
            // equal, 3 is opposite, and any other number means the witness is not ordered by
            // variable.
            if (v == p) ++equal;
            else if ((v < 0 ? -static_cast<std::int64_t>(v) : v) == m) ++opposite;
            else ++invalid;
        } else {
            ZK_LOG(level_type::error, kCat, fn, "Prefatory value (%d) more witness count (%zd)", p, w.size());
        }
    }
    const std::size_t n = prefatory.size();
    // A prefatory value outside the witness was counted in none of the three groups, so the sum
    // falls short of n and this warning appears too. Such values stay in the divisor below and
    // lower the percentage.
    if (static_cast<std::size_t>(equal + opposite) != n || invalid != 0)
        ZK_LOG(level_type::warning, kCat, fn, "Witness indexes are wrong (invalid count = %d)! (witness size = %zd)",
               invalid, w.size());
    const double r = 100.0 * equal / static_cast<double>(n);
    ZK_LOG(level_type::notice, kCat, fn, "Equivalence percentage between prefatory and witness values = %.2f %% _ (%d / %zd)",
           r, equal, n);
    return r;
}

// Codes 0 to 2 pass without output. Any other code is only logged, and control returns to the
// caller, which gets no sign of the failure.
void MaxSAT::print_Card_configuration(int code) {
    if (code >= 0 && code <= 2) return;
    ZK_LOG(level_type::error, kCat, "omsat::MaxSAT::print_Card_configuration", "%s", "Error: Invalid cardinality encoding.");
    ZK_LOG(level_type::warning, kCat, "omsat::MaxSAT::print_Card_configuration", "%s", "s UNKNOWN");
}

// Accepts the same range, 0 to 2, for the PB encoding and likewise only logs other codes.
void MaxSAT::print_PB_configuration(int code) {
    if (code >= 0 && code <= 2) return;
    ZK_LOG(level_type::error, kCat, "omsat::MaxSAT::print_PB_configuration", "%s", "Error: Invalid PB encoding.");
    ZK_LOG(level_type::warning, kCat, "omsat::MaxSAT::print_PB_configuration", "%s", "s UNKNOWN");
}

}  // namespace omsat
