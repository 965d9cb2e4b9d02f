// The technique script: "first#second" parts of letters, bracketed groups
// repeated until they change nothing, per-technique time budgets.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "framework/text/byte_text.h"
#include "framework/logs/log.h"
#include "maxsat/mxpr/preprocessor.h"

namespace mxpr {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
// A part may use only the letters of its own list: the text before '#' is checked against
// first_letters, the text after it against second_letters. Digits are in neither list, so a script
// holding one is refused.
constexpr const char* second_letters = "buvsrilceagphtmGSQTVdDMLHURP";
constexpr const char* first_letters = "busU";
}  // namespace

namespace {
// The second line of a refused script: where it went wrong, and why when the
// groups nest too deep.
void reportScriptFault(const std::string& part, std::size_t where) {
    constexpr const char* fn = "mxpr::Preprocessor::preprocess";
    // A '[' at the fault can only mean depth, since checkScript stops on that character for no
    // other reason. A group left open reports where == part.size(), and the size test keeps that
    // index from being read.
    if (where < part.size() && part[where] == '[')
        ZK_LOG(level_type::error, category_type::mxpr, fn,
               "Invalid technique script near position %d: groups nest deeper than %d levels",
               static_cast<int>(where), Preprocessor::kMaxGroupDepth);
    else
        ZK_LOG(level_type::error, category_type::mxpr, fn, "Invalid technique script near position %d of <%s>",
               static_cast<int>(where), part);
}
}  // namespace

// One walk with a depth counter. On refusal where holds the index of the offending character, or
// part.size() if the text ends inside an open group: "b[u" fails with where = 3. An empty part
// passes, so either side of '#' may be blank. doPreprocess pairs brackets without testing them and
// relies on this check.
bool Preprocessor::checkScript(const std::string& part, const std::string& letters, std::size_t& where) {
    int depth = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char ch = part[i];
        where = i;
        if (ch == '[') {
            // Exactly kMaxGroupDepth levels are still accepted. The limit also bounds the
            // recursion of doPreprocess, which goes one call deeper for each nested group.
            if (++depth > kMaxGroupDepth) return false;
        } else if (ch == ']') {
            // Refuses a closing bracket with nothing open, and also the empty group "[]".
            if (depth == 0 || (i > 0 && part[i - 1] == '[')) return false;
            --depth;
        } else if (letters.find(ch) == std::string::npos) {
            return false;
        }
    }
    where = part.size();
    return depth == 0;
}

// Checks both parts of the script, then runs the first part on the plain clauses, turns soft
// clauses into labelled ones, and runs the second part. The first part and the labelling happen
// only when firstPhase is set. A false return means the script was refused or a letter was unknown
// to doPreprocess.
bool Preprocessor::preprocess(const std::string& techniques, double timeLimit, bool, bool useGateDefinitions,
                              bool firstPhase, bool matchLabelsFlag) {
    constexpr const char* fn = "mxpr::Preprocessor::preprocess";
    params.bveFindDefinitions = useGateDefinitions;
    // doPreprocess only ever sets this flag, so a value left from an earlier call would make this
    // one fail.
    scriptError = false;
    zk::stopwatch local;
    local.start();
    ZK_LOG(level_type::info, category_type::mxpr, fn, "Preprocessor: variables   = %d, clauses = %d",
           originalVariables, originalClauses);
    ZK_LOG(level_type::info, category_type::mxpr, fn, "Preprocessor: techniques  = %s", techniques);
    ZK_LOG(level_type::info, category_type::mxpr, fn, "Preprocessor: time limit  = %d (sec)",
           static_cast<int>(timeLimit));
    std::string first, second;
    // "bu#[vs]" splits into first = "bu" and second = "[vs]"; without '#' the whole text is the
    // second part. Only the first '#' splits, and a further one is refused by checkScript because
    // it is not a letter.
    const std::size_t hash = techniques.find('#');
    if (hash == std::string::npos) {
        second = techniques;
    } else {
        first = techniques.substr(0, hash);
        second = techniques.substr(hash + 1);
    }
    std::size_t where = 0;
    // Both parts are checked before any clause is touched, so a refused script leaves the instance
    // as it was.
    if (!checkScript(second, second_letters, where)) {
        ZK_LOG(level_type::error, category_type::mxpr, fn, "Invalid techniques: %s", second);
        reportScriptFault(second, where);
        return false;
    }
    if (!checkScript(first, first_letters, where)) {
        ZK_LOG(level_type::error, category_type::mxpr, fn, "Invalid techniques: %s", first);
        reportScriptFault(first, where);
        return false;
    }
    if (firstPhase) {
        for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
            if (instance.removed[c]) continue;
            const auto& l = instance.clauses[c].lits;
            // Drops clauses holding both signs of a variable. Only neighbours are compared, so
            // this counts on sorted literals, where such a pair is adjacent, as 4 and 5 are.
            for (std::size_t i = 1; i < l.size(); ++i)
                if ((l[i] ^ 1) == l[i - 1]) {
                    instance.removeClause(static_cast<int>(c));
                    break;
                }
        }
        instance.changes.reset(instance.variables);
        removeEmptySoftClauses();
    }
    ZK_LOG(level_type::info, category_type::mxpr, fn, "Removed duplicate clauses = %d", removeDuplicateClauses());
    // Budgets are set once per call: here if a first part will run, otherwise after the labelling
    // below.
    const bool budgets_set = firstPhase && !first.empty();
    if (budgets_set) {
        local.stop();
        // The set-up time so far is charged twice here and once in the later branch. With a limit
        // of 100 and 3 seconds spent, this gives 94 and the other 97.
        log.initBudgets(timeLimit - 2 * local.elapsed_seconds(), second);
        log.total.start();
        // topLevel is false because the budgets were set up from the letters of the second part,
        // so the first part must not hand any time back.
        const int changes = doPreprocess(first, 0, static_cast<int>(first.size()) - 1, false, false);
        if (scriptError) return false;
        scriptChanges += changes;
    }
    // Labelling has to sit between the two parts: the first works on clauses before labels exist,
    // the second after.
    if (firstPhase) {
        removeEmptySoftClauses();
        identifyLabels();
        labelSoftClauses();
        if (matchLabelsFlag) matchLabels();
        removeDuplicateClauses();
        instance.changes.reset(instance.variables);
    }
    if (!budgets_set) {
        local.stop();
        log.initBudgets(timeLimit - local.elapsed_seconds(), second);
        log.total.start();
    }
    // An empty second part gives last = -1, which doPreprocess answers with 0 changes.
    const int changes = doPreprocess(second, 0, static_cast<int>(second.size()) - 1, false, true);
    if (scriptError) return false;
    scriptChanges += changes;
    log.total.stop();
    removeEmptySoftClauses();
    removeDuplicateClauses();
    return true;
}

// Runs script[first..last], both ends included, and returns the summed change counts. A single
// letter runs its technique; a longer range is split into letters and outermost groups, each
// handled by a recursive call. Counts may be negative, so failure is told by scriptError and not
// by the returned -1.
int Preprocessor::doPreprocess(const std::string& script, int first, int last, bool, bool topLevel) {
    if (first > last) return 0;
    if (first == last) {
        const char ch = script[static_cast<std::size_t>(first)];
        // A round that only added clauses (a negative count) does not call
        // for another round: repetition needs something removed.
        auto repeat = [](auto technique) {
            int sum = 0;
            // The last round is added too: rounds of 5, 2 and 0 give 7, and rounds of 5 and -1
            // give 4.
            for (int r = technique();; r = technique()) {
                sum += r;
                if (r <= 0) break;
            }
            return sum;
        };
        int done = 0;
        switch (ch) {
            case 'b': done = repeat([&] { return doBCE(); }); break;
            case 'u': done = repeat([&] { return doUP(); }); break;
            case 'v': done = repeat([&] { return doBVE(); }); break;
            case 's': done = repeat([&] { return doSE(); }); break;
            case 'r': done = repeat([&] { return doSSR(); }); break;
            case 'l': done = repeat([&] { return doSLE(); }); break;
            case 'c': done = repeat([&] { return doBCR(); }); break;
            case 'i':
                done = repeat([&] {
                    log.begin(8);
                    int sum = 0;
                    for (int lit : instance.changes.allTouchedLiterals("SIE")) sum += trySIE(lit);
                    log.end(8);
                    return sum;
                });
                break;
            case 'e': done = repeat([&] { return doBIG(false); }); break;
            case 'h': done = repeat([&] { return doBIG(true); }); break;
            case 'a': done = repeat([&] { return doBVA(); }); break;
            case 'g': done = repeat([&] { return doGSLE(); }); break;
            case 'p': done = repeat([&] { return doLabelStrengthening(); }); break;
            case 't': done = doLabelExtension(); break;
            case 'm': done = doAM1(false, false); break;
            case 'G': done = doAM1(false, true); break;
            case 'S': done = doAM1(true, true); break;
            case 'Q': done = repeat([&] { return doAM1(true, true); }); break;
            case 'T': done = doTMS(); break;
            case 'V': done = repeat([&] { return doBBTMS(params.bbtmsCap); }); break;
            case 'd': done = doLabelRED(); break;
            case 'D': done = doClauseRED(); break;
            case 'M':
                log.begin(20);
                done = 0;
                // The solver is prepared only once time is granted; otherwise the letter counts as
                // 0 changes.
                if (log.isUnlimited() || log.requestTime(20)) {
                    prepareSatSolver();
                    done = tryModelCuttingRED();
                }
                log.end(20);
                break;
            case 'L': done = doUnitRED(); break;
            case 'H': done = doHARD(); break;
            case 'U': done = doFLE(false, false, false, 0); break;
            case 'R': done = doFLE(true, true, true, params.fleModeMask); break;
            default:
                ZK_LOG(level_type::error, category_type::mxpr, "mxpr::Preprocessor::doPreprocess",
                       "Wrong technique type = <%s>", zk::byte_text(ch));
                // Callers test this flag after each call and unwind, because -1 alone could be a
                // genuine count.
                scriptError = true;
                return -1;
        }
        instance.changes.trim();
        return done;
    }
    int sum = 0;
    int depth = 0;
    int open = -1;
    // Letters of [from, to] that do not occur again before `last` give back their unused time.
    auto give_back = [&](int from, int to) {
        // Nested calls return here, since an enclosing group may run the same letters again in its
        // next pass.
        if (!topLevel || log.isUnlimited()) return;
        for (int i = from; i <= to; ++i) {
            const char ch = script[static_cast<std::size_t>(i)];
            if (ch == '[' || ch == ']' || (ch >= '0' && ch <= '9')) continue;
            bool again = false;
            // In "[bu]vb" the group gives back time for u but not for b, which still has a run to
            // come.
            for (int k = to + 1; k <= last && !again; ++k) again = script[static_cast<std::size_t>(k)] == ch;
            if (again) continue;
            const int index = TechniqueLog::techniqueIndex(ch);
            const auto ix = static_cast<std::size_t>(index);
            // A budget of 10 with 4 used adds 6 to the spare time, and an overspent one adds 0. A
            // negative index becomes a huge unsigned value and fails the size test.
            if (ix < log.budget.size()) log.spare += std::max(0.0, log.budget[ix] - log.elapsed(index));
        }
    };
    for (int i = first; i <= last; ++i) {
        const char ch = script[static_cast<std::size_t>(i)];
        if (ch == '[') {
            // Only the outermost bracket is remembered. In "b[u[s]]v" open is 1, and the recursive
            // call gets "u[s]" and finds the inner group itself.
            if (depth++ == 0) open = i;
            continue;
        }
        if (ch == ']') {
            if (--depth == 0) {
                // Techniques of a group may undo each other's work: model cutting
                // adds a clause that label extension weakens back into a copy of
                // the one it added before, and each pass counts changes without
                // end. A pass that leaves a formula an earlier pass (or the start)
                // left, up to repeated clauses, ends the repetition.
                std::unordered_set<std::uint64_t> seen{instanceFingerprint()};
                for (int pass = 1;; ++pass) {
                    const int r = doPreprocess(script, open + 1, i - 1, false, false);
                    if (scriptError) return -1;
                    sum += r;
                    if (r <= 0) break;
                    if (!seen.insert(instanceFingerprint()).second) {
                        ZK_LOG(level_type::info, category_type::mxpr, "mxpr::Preprocessor::doPreprocess",
                               "Technique group [%s] settled: pass %d counted %d changes but left the clauses "
                               "an earlier pass left",
                               script.substr(static_cast<std::size_t>(open + 1),
                                             static_cast<std::size_t>(i - 1 - open)),
                               pass, r);
                        break;
                    }
                }
                give_back(open + 1, i - 1);
            }
            continue;
        }
        // Letters inside a group are passed over here; they run when its closing bracket is
        // reached.
        if (depth > 0) continue;
        const int r = doPreprocess(script, i, i, false, false);
        if (scriptError) return -1;
        sum += r;
        give_back(i, i);
    }
    return sum;
}

// Hashes each live clause by itself and then combines the sorted hashes, so the order of clauses
// does not matter, while the order of literals inside a clause does. The result only decides
// whether a group runs again.
std::uint64_t Preprocessor::instanceFingerprint() const {
    auto mix = [](std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    };
    std::vector<std::uint64_t> hashes;
    hashes.reserve(instance.clauses.size());
    for (std::size_t c = 0; c < instance.clauses.size(); ++c) {
        if (instance.removed[c]) continue;
        const Clause& cl = instance.clauses[c];
        // Starting from the length and mixing a fixed value between literals and weights keeps the
        // two lists from running into each other.
        std::uint64_t h = mix(cl.lits.size() + 0x9e3779b97f4a7c15ull);
        for (int l : cl.lits) h = mix(h ^ static_cast<std::uint32_t>(l));
        h = mix(h ^ 0x5bd1e995ull);
        for (std::uint64_t w : cl.weights) h = mix(h ^ w);
        hashes.push_back(h);
    }
    std::sort(hashes.begin(), hashes.end());
    // Copies of a clause count once, so a pass that merely adds a repeat is seen as having changed
    // nothing.
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    std::uint64_t h = mix(static_cast<std::uint64_t>(instance.variables));
    for (std::uint64_t x : hashes) h = mix(h ^ x);
    return h;
}

}  // namespace mxpr
