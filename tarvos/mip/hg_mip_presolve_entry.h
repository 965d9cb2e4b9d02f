#pragma once
// The MIP presolve on its own: a MIP solver over the model runs only its
// presolve (with its clique table, implications and probing) and hands back
// the presolved model and the reductions that map its points back.
#include "tarvos/api/hg_callback.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/model/hg_model_texts.h"
#include "tarvos/presolve/hg_postsolve_stack.h"

// Builds a MIP solver over (callback, options, lp, start) with its run clock
// started, creates, prepares and presolves its data with the option
// presolve_reduction_limit; `reduced` and `stack` receive its presolved model
// and a copy of its postsolve stack. Returns the MIP data's presolve status.
HgPresolveStatus presolveMipModel(HgCallback& callback, const HgOptions& options, const HgLp& lp,
                                  const HgSolution& start, HgLp& reduced, presolve::HgPostsolveStack& stack);
