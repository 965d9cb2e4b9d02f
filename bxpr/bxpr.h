#pragma once
// The whole Boolean-expression library: nodes, context, builders, argument
// sets, iterators, satisfiability with the small solver, and arrays.
#include "bxpr/argset.h"
#include "bxpr/array.h"
#include "bxpr/builders.h"
#include "bxpr/context.h"
#include "bxpr/expr.h"
#include "bxpr/iterators.h"
#include "bxpr/normal_form.h"
#include "bxpr/sat.h"
