#pragma once
// The working basis of the active-set QP method: num_var constraints whose
// normals form the nonsingular matrix B (column p = normal of the constraint
// at basis position p: row i of A, or e_j for the bound of variable j). B is
// factorised with HFactor; FTRAN solves B y = r, BTRAN solves B' y = r. The
// columns of B^-T at the positions of the nonactive members span the null
// space Z of the active constraints.
#include <map>
#include <vector>

#include "tarvos/factor/hfactor.h"
#include "tarvos/qp/qp_records.h"

class Pricing;

// out := a vector of v's size holding v's nonzero list and values.
void hvectorToQpWorkVector(QpWorkVector& out, const HVector& v);

class QpBasis {
public:
    QpBasis(QpRuntime& runtime, std::vector<int32_t> active, std::vector<int32_t> active_status,
            std::vector<int32_t> nonactive);

    void rebuild();
    void refactor();
    // After a build that replaced members without a pivot: lists follow the factor.
    void adoptRepairedMembers();
    // Exchange of the leaving constraint's column for the entering one's; the
    // caller has written entering into basic_index at leaving's position and
    // saved aq with a tagged FTRAN of the entering normal.
    void update(const QpSettings& settings, int32_t entering, int32_t leaving, Pricing& pricing);
    QpWorkVector& btran(const QpWorkVector& rhs, QpWorkVector& out, bool save = false, int32_t tag = -1);
    QpWorkVector btran(const QpWorkVector& rhs);
    QpWorkVector& ftran(const QpWorkVector& rhs, QpWorkVector& out, bool save = false, int32_t tag = -1);
    // Entries of B^-1 rhs at the positions of the nonactive members (out.dim set by the caller).
    QpWorkVector& reducedCoordinates(const QpWorkVector& rhs, QpWorkVector& out, bool save = false,
                                     int32_t tag = -1);
    // The vertex fixed by the active constraints (every member active).
    QpWorkVector& recomputePrimal(QpWorkVector& out, const QpInstance& instance);
    void loadBuffer(const QpWorkVector& rhs);

    int32_t numActive() const { return static_cast<int32_t>(active_list.size()); }
    int32_t numNonactive() const { return static_cast<int32_t>(nonactive_list.size()); }
    // Lower (status 1) or upper bound value of constraint c.
    double boundValue(int32_t c, int32_t status, const QpInstance& instance) const;

    HVector buffer;                         // num_var: input and scratch of every solve
    QpWorkVector reduced_work;              // num_var: FTRAN result inside reducedCoordinates
    QpWorkVector expand_work;               // num_var: filled by the iteration before a btran
    QpRuntime& runtime;
    HFactor factor;
    int32_t updates_since_refactor = 0;
    QpMatrixBase a_transposed;              // num_var x num_con: column i = row i of A
    std::vector<int32_t> active_list;       // active constraints
    std::vector<int32_t> nonactive_list;    // basis members not active
    std::vector<int32_t> basic_index;       // num_var: constraint at each basis position
    std::map<int32_t, int32_t> status_map;  // every constraint: 0 out, 1 lower, 2 upper, 3 nonactive
    std::vector<int32_t> position_of;       // num_con + num_var: basis position, -1 outside
    int32_t column_tag = -1;                // constraint whose FTRAN aq holds
    int32_t row_tag = -1;                   // constraint whose unit-row BTRAN ep holds
    HVector ep;                             // num_var, saved BTRAN with packed copy
    HVector aq;                             // num_var, saved FTRAN with packed copy
    bool reinversion_wanted = false;

private:
    // Solve into work (a copy of buffer); btran or ftran.
    void solveBuffer(bool transposed, int32_t rhs_count);
    void saveResult(HVector& to);
    HVector work_;                          // num_var: the copy of buffer that is solved
    QpWorkVector unit_;                     // num_var: right-hand side of recomputePrimal
    QpWorkVector aq_qp_;                    // num_var: aq handed to the pricing weights
    QpWorkVector ep_qp_;                    // num_var: ep handed to the pricing weights
};
