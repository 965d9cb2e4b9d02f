#pragma once
// Times an observer's work on one proof event in the profiling module
// "checking" of its solver (nothing without a solver).
#include "sat/cdst/internal.h"
#include "sat/cdst/search/profile.h"

namespace cdst {

class checking_scope {
public:
    explicit checking_scope(InternalState* s) : profiles_(s ? &s->profiles : nullptr) {
        if (profiles_) profiles_->start_profiling_module(pm_checking);
    }
    ~checking_scope() {
        if (profiles_) profiles_->stop_profiling_module(pm_checking);
    }
    checking_scope(const checking_scope&) = delete;
    checking_scope& operator=(const checking_scope&) = delete;

private:
    profile_system* profiles_;
};

}  // namespace cdst
