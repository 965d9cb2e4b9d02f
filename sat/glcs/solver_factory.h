#pragma once
// Makes configured glcs solvers by name for the MaxSAT search.
#include <memory>
#include <string>

#include "sat/glcs/i_solver.h"

namespace glcs {

// A configured, empty solver at decision level 0 ("glu_solver" for an empty name).
std::shared_ptr<i_solver> create_solver(const std::string& name);

}  // namespace glcs
