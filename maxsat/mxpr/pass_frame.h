#pragma once
// The pass frame most techniques share: candidates from the change log,
// sorted cheapest first under a time limit, an optional sampling gate, then
// a full walk with a time test before each candidate.
#include <algorithm>
#include <climits>

#include "maxsat/mxpr/preprocessor.h"

namespace mxpr {

// A per-candidate step answers this to end the walk (its own time test refused).
constexpr int end_of_pass = INT_MIN;

struct Preprocessor::pass_spec {
    int index;                 // technique index
    bool sampling;             // random tries first
    bool step_tests_time;      // the step makes the time test itself
};

template <class Step>
int Preprocessor::runPass(const pass_spec& spec, std::vector<int> candidates, Step step) {
    int done = 0;
    const int n = static_cast<int>(candidates.size());
    const int tries = params.samplingTries;
    if (spec.sampling && tries > 0 && n > 0 && static_cast<long>(n) >= static_cast<long>(tries) * params.samplingFactor) {
        int sampled = 0;
        for (int t = 0; t < tries; ++t) {
            if (!log.requestTime(spec.index)) break;
            const int r = step(candidates[drawBelow(static_cast<std::uint32_t>(n))]);
            if (r == end_of_pass) break;
            sampled += r;
        }
        if (sampled == 0) return 0;
        done += sampled;
    }
    for (int c : candidates) {
        if (!spec.step_tests_time && !log.requestTime(spec.index)) break;
        const int r = step(c);
        if (r == end_of_pass) break;
        done += r;
    }
    return done;
}

// Sorts variables by the clauses holding either literal, fewest first (only
// under a time limit: unlimited runs keep the change log's order).
inline void sortByOccurrences(const Instance& in, const TechniqueLog& log, std::vector<int>& vars) {
    if (log.isUnlimited()) return;
    std::sort(vars.begin(), vars.end(),
              [&](int a, int b) { return in.occurrenceCount(a) < in.occurrenceCount(b); });
}

}  // namespace mxpr
