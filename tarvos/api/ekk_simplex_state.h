#pragma once
// What the solver object keeps of the simplex solver between calls: its status
// flags, the dual and primal ray records and the name of the LP it last
// solved. The simplex solver fills them; the object clears them whenever a
// model or basis change makes them stale.
#include <string>
#include <vector>

struct SimplexRayRecord {
    int index = -1;              // dual: row; primal: variable (columns, then rows); -1 when none
    int sign = 0;
    std::vector<double> value;   // empty until the ray's values are computed
    void clear() {
        index = -1;
        sign = 0;
        value.clear();
    }
};

struct EkkSimplexStatus {
    bool initialised_for_solve = false;  // set by the simplex initialisation
    bool has_basis = false;              // holds a simplex basis
    bool has_invert = false;             // holds a factored basis for the basis solves
    bool has_dual_steepest_edge_weights = false;
    bool has_fresh_rebuild = false;
    bool has_dual_objective_value = false;
    bool has_primal_objective_value = false;
};

struct EkkSimplex {
    std::string lp_name_;           // name given before each solve
    EkkSimplexStatus status_;
    SimplexRayRecord dual_ray_;     // set when a solve ends infeasible
    SimplexRayRecord primal_ray_;   // set when a solve ends unbounded
    bool iterate_valid_ = false;    // an iterate was saved by the MIP search

    void clearStatus() {
        status_ = EkkSimplexStatus();
        dual_ray_.clear();
        primal_ray_.clear();
    }
    void clearData() {
        lp_name_.clear();
        clearStatus();
        iterate_valid_ = false;
    }
    void invalidateBasisStatus() {
        status_.has_invert = false;
        status_.has_fresh_rebuild = false;
        status_.has_dual_objective_value = false;
        status_.has_primal_objective_value = false;
        status_.has_dual_steepest_edge_weights = false;
        dual_ray_.clear();
        primal_ray_.clear();
    }
    void dropObjectiveKnowledge() {
        status_.has_fresh_rebuild = false;
        status_.has_dual_objective_value = false;
        status_.has_primal_objective_value = false;
    }
};
