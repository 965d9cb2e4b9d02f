/*
 * Maintains a factor of a basis made of n constraint normals and answers linear solves with it.
 * Ids below num_con are rows of A and the ids after them are variable bounds; position_of gives
 * each member's place in the factor. A right-hand side is loaded into buffer, solved in work_ and
 * copied out, and on request also kept in aq or ep. update uses those two vectors to exchange one
 * constraint, and raises reinversion_wanted when refactor should compute the factor afresh.
 */
#include "tarvos/qp/qp_basis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarvos/qp/qp_pricing.h"

namespace {
// The entries of v into the cleared out: through v's index list where it has
// one, else by a dense copy and a rebuilt index.
void copyHVectorEntries(QpWorkVector& out, const HVector& v) {
    // A negative count means that the index list cannot be used.
    if (v.count < 0) {
        for (int i = 0; i < v.size; ++i) out.value[i] = v.array[i];
        out.rebuildIndex();
        return;
    }
    out.num_nz = v.count;
    for (int k = 0; k < v.count; ++k) {
        const int i = v.index[k];
        out.index[k] = i;
        out.value[i] = v.array[i];
    }
}
}  // namespace

void hvectorToQpWorkVector(QpWorkVector& out, const HVector& v) {
    // A vector that is long enough keeps its storage, so value may be longer than dim afterwards.
    if (static_cast<int>(out.value.size()) < v.size) {
        out = QpWorkVector(v.size);
    } else {
        out.clear();
        out.dim = v.size;
    }
    copyHVectorEntries(out, v);
}

namespace {
void clearHVector(HVector& v) {
    // Zeroing by index pays only for sparse vectors: with size 100, 20 entries are cleared one by
    // one, while 40 lead to a full fill. The sparse way relies on index naming every nonzero of
    // array.
    if (v.count < 0 || v.count > 0.3 * v.size) {
        std::fill(v.array.begin(), v.array.end(), 0.0);
    } else {
        for (int k = 0; k < v.count; ++k) v.array[v.index[k]] = 0.0;
    }
    v.count = 0;
    v.synthetic_tick = 0;
    v.next = nullptr;
}

void copyHVector(HVector& to, const HVector& from) {
    // Same sizes: the vectors' storage is reused.
    to.size = from.size;
    to.count = from.count;
    to.index = from.index;
    to.array = from.array;
    to.synthetic_tick = from.synthetic_tick;
    to.next = from.next;
    to.pack_flag = from.pack_flag;
    to.pack_count = from.pack_count;
    to.pack_index = from.pack_index;
    to.pack_value = from.pack_value;
}
}  // namespace

// active and active_status run in parallel. status_map holds 0 for a constraint outside the basis,
// 3 for a nonactive member and the given status for an active one. Both lists together must supply
// num_var members, the basis size the factor is configured with.
QpBasis::QpBasis(QpRuntime& rt, std::vector<int32_t> active, std::vector<int32_t> active_status,
                 std::vector<int32_t> nonactive)
    : runtime(rt) {
    const int n = rt.instance.num_var;
    const int m = rt.instance.num_con;
    buffer.allocate(n);
    ep.allocate(n);
    aq.allocate(n);
    work_.allocate(n);
    reduced_work = QpWorkVector(n);
    expand_work = QpWorkVector(n);
    unit_ = QpWorkVector(n);
    aq_qp_ = QpWorkVector(n);
    ep_qp_ = QpWorkVector(n);
    for (int c = 0; c < m + n; ++c) status_map[c] = 0;
    for (size_t k = 0; k < active.size(); ++k) {
        active_list.push_back(active[k]);
        status_map[active[k]] = active_status[k];
    }
    for (int32_t c : nonactive) {
        nonactive_list.push_back(c);
        status_map[c] = 3;
    }
    QpMatrix& A = rt.instance.A;
    if (!A.has_transpose) {
        A.ensureTranspose();
        A.has_transpose = true;
    }
    a_transposed = A.transposed;
    rebuild();
}

// Sets up a new factor from the two lists. The factor receives raw pointers into a_transposed and
// basic_index, so their storage must not be reallocated while it is in use.
void QpBasis::rebuild() {
    const int n = runtime.instance.num_var;
    const int m = runtime.instance.num_con;
    updates_since_refactor = 0;
    basic_index.clear();
    basic_index.insert(basic_index.end(), nonactive_list.begin(), nonactive_list.end());
    basic_index.insert(basic_index.end(), active_list.begin(), active_list.end());
    factor = HFactor();
    position_of.assign(m + n, -1);
    // Gives the factor a real array to point at when A has no entries, since data() of an empty
    // vector may be null.
    if (a_transposed.index.empty()) {
        a_transposed.index.assign(1, 0);
        a_transposed.value.assign(1, 0.0);
    }
    if (static_cast<int>(a_transposed.start.size()) < m + 1) a_transposed.start.assign(m + 1, 0);
    factor.configure(m, n, n, a_transposed.start.data(), a_transposed.index.data(), a_transposed.value.data(),
                     basic_index.data(), 0.1, 1e-10, 0, nullptr);
    factor.invert(nullptr);
    // Read only after invert, which can reorder basic_index and replace members in it. A
    // constraint that is not found there keeps position -1.
    for (size_t p = 0; p < basic_index.size(); ++p) position_of[basic_index[p]] = static_cast<int32_t>(p);
    if (factor.rank_deficiency > 0) adoptRepairedMembers();
}

void QpBasis::adoptRepairedMembers() {
    // A build of a singular basis (an active row dependent on the other
    // members, within the pivot tolerance) puts a column bound in place of
    // each member it could not pivot on. The member left out has no basis
    // position: every solve that scatters by position_of then wrote before
    // the start of its vector (an active row of a resumed working set, at
    // position -1). The member left out is released, and the column bound
    // put in its place joins the basis as a nonactive member.
    auto drop_unplaced = [&](std::vector<int32_t>& list) {
        // Compacts the list in place and keeps the order of the members that stay. Example with
        // two rows and three variables: active {0, 1}, nonactive {4}, and row 1 replaced by bound
        // 2. Active becomes {0}, status_map[1] becomes 0, and the loop below extends nonactive to
        // {4, 2}, so there are still three members.
        size_t kept = 0;
        for (const int32_t c : list) {
            if (position_of[c] >= 0) {
                list[kept++] = c;
            } else {
                status_map[c] = 0;
            }
        }
        list.resize(kept);
    };
    drop_unplaced(active_list);
    drop_unplaced(nonactive_list);
    // Status 0 inside basic_index identifies a bound that the factor put in, as the other members
    // already have a nonzero status.
    for (const int32_t c : basic_index) {
        if (status_map[c] == 0) {
            status_map[c] = 3;
            nonactive_list.push_back(c);
        }
    }
}

// Inverts again with the arrays handed over in rebuild, so basic_index must already list the
// current members. Positions can change, hence the full reset of position_of.
void QpBasis::refactor() {
    const int n = runtime.instance.num_var;
    const int m = runtime.instance.num_con;
    updates_since_refactor = 0;
    position_of.assign(m + n, -1);
    factor.invert(nullptr);
    const size_t members = active_list.size() + nonactive_list.size();
    for (size_t p = 0; p < members; ++p) position_of[basic_index[p]] = static_cast<int32_t>(p);
    if (factor.rank_deficiency > 0) adoptRepairedMembers();
    reinversion_wanted = false;
}

void QpBasis::loadBuffer(const QpWorkVector& rhs) {
    clearHVector(buffer);
    for (int k = 0; k < rhs.num_nz; ++k) {
        const int i = rhs.index[k];
        buffer.index[k] = i;
        buffer.array[i] = rhs.value[i];
    }
    buffer.count = rhs.num_nz;
    buffer.pack_flag = true;
}

// Solves in work_ and leaves buffer as loaded. With B = LU, the plain solve takes L before U and
// the transposed one U before L.
void QpBasis::solveBuffer(bool transposed, int32_t rhs_count) {
    copyHVector(work_, buffer);
    if (transposed) {
        factor.btranUpper(work_, 1.0, nullptr);
        factor.btranLower(work_, 1.0, nullptr);
    } else {
        factor.ftranLower(work_, 1.0, nullptr);
        factor.ftranUpper(work_, 1.0, nullptr);
    }
    // The index is rebuilt when it is unusable or the result is fairly dense, for instance 25
    // entries of 200. A negative rhs_count suppresses this.
    if (rhs_count >= 0 && (work_.count < 0 || work_.count > 0.1 * work_.size)) work_.reIndex();
}

void QpBasis::saveResult(HVector& to) {
    to.copyFrom(work_);
    to.pack_count = work_.pack_count;
    to.pack_index = work_.pack_index;
    to.pack_value = work_.pack_value;
    to.pack_flag = work_.pack_flag;
}

namespace {
void hvectorIntoQp(QpWorkVector& out, const HVector& v) {
    out.clear();
    copyHVectorEntries(out, v);
}
}  // namespace

// Solves with the transposed basis. With save, the result stays in ep under the given tag, and
// update can skip its own row solve if the tag is the leaving constraint.
QpWorkVector& QpBasis::btran(const QpWorkVector& rhs, QpWorkVector& out, bool save, int32_t tag) {
    loadBuffer(rhs);
    solveBuffer(true, rhs.num_nz);
    if (save) {
        saveResult(ep);
        row_tag = tag;
    }
    hvectorIntoQp(out, work_);
    return out;
}

QpWorkVector QpBasis::btran(const QpWorkVector& rhs) {
    loadBuffer(rhs);
    solveBuffer(true, rhs.num_nz);
    QpWorkVector out(runtime.instance.num_var);
    hvectorIntoQp(out, work_);
    return out;
}

// Solves with the basis itself, giving the weights with which the members' normals add up to rhs.
// With save it overwrites aq, which update reads as the column of the entering constraint, so that
// solve must be the last one saved before update.
QpWorkVector& QpBasis::ftran(const QpWorkVector& rhs, QpWorkVector& out, bool save, int32_t tag) {
    loadBuffer(rhs);
    solveBuffer(false, rhs.num_nz);
    if (save) {
        saveResult(aq);
        column_tag = tag;
    }
    hvectorIntoQp(out, work_);
    return out;
}

// Picks the weights of the nonactive members out of a full solve. Coordinate i belongs to
// nonactive_list[i], so the order of that list fixes the meaning of the result.
QpWorkVector& QpBasis::reducedCoordinates(const QpWorkVector& rhs, QpWorkVector& out, bool save, int32_t tag) {
    ftran(rhs, reduced_work, save, tag);
    out.clear();
    for (size_t i = 0; i < nonactive_list.size(); ++i) out.value[i] = reduced_work.value[position_of[nonactive_list[i]]];
    out.rebuildIndex();
    return out;
}

// With three rows, id 1 is row 1 and id 5 is variable 2. Status 1 selects the lower bound and
// other values the upper one.
double QpBasis::boundValue(int32_t c, int32_t status, const QpInstance& instance) const {
    const int m = instance.num_con;
    if (c < m) return status == 1 ? instance.con_lo[c] : instance.con_up[c];
    return status == 1 ? instance.var_lo[c - m] : instance.var_up[c - m];
}

// Finds the point where each active constraint sits at its bound, by solving the transposed system
// with the bounds at the members' positions. Nonactive members get right-hand side 0.
QpWorkVector& QpBasis::recomputePrimal(QpWorkVector& out, const QpInstance& instance) {
    const int n = instance.num_var;
    QpWorkVector& r = unit_;
    r.clear();
    for (int32_t c : active_list) {
        const int p = position_of[c];
        if (p < 0) {
            qpLog(runtime.settings, HgLogType::kError, "error\n");
            continue;
        }
        r.value[p] = boundValue(c, status_map[c], instance);
    }
    // Lists all positions, zeros included, so loadBuffer copies the full vector without a search
    // for nonzeros.
    for (int i = 0; i < n; ++i) r.index[i] = i;
    r.num_nz = n;
    loadBuffer(r);
    solveBuffer(true, r.num_nz);
    r.clear();
    hvectorIntoQp(out, work_);
    return out;
}

// Exchanges leaving for entering in the factor. leaving must still have its position on entry. The
// lists, status_map, basic_index and position_of are not touched by these statements, and refactor
// depends on them, so the exchange has to be recorded there too.
void QpBasis::update(const QpSettings& settings, int32_t entering, int32_t leaving, Pricing& pricing) {
    if (entering == leaving) return;
    int hint = 99999;
    int p = position_of[leaving];
    // ep does not belong to the leaving constraint, so its row is solved here from the unit vector
    // at p.
    if (row_tag != leaving) {
        clearHVector(ep);
        ep.index[0] = p;
        ep.array[p] = 1.0;
        ep.count = 1;
        ep.pack_flag = true;
        factor.btranUpper(ep, 1.0, nullptr);
        factor.btranLower(ep, 1.0, nullptr);
        if (ep.count < 0 || ep.count > 0.1 * ep.size) ep.reIndex();
    }
    // Accuracy of the factor: the pivot from the column solve, aq[p], against
    // the one from the row solve, ep . (normal of the entering constraint).
    const int m = runtime.instance.num_con;
    double alpha_row = 0.0;
    // The normal of a variable bound is a unit vector, so the product reduces to one entry.
    if (entering >= m) {
        alpha_row = ep.array[entering - m];
    } else {
        for (int el = a_transposed.start[entering]; el < a_transposed.start[entering + 1]; ++el)
            alpha_row += ep.array[a_transposed.index[el]] * a_transposed.value[el];
    }
    const double alpha_col = aq.array[p];
    // Relative for large pivots and absolute for small ones: a pivot of 50 allows a difference of
    // 5e-6, one of 0.01 allows 1e-7.
    const bool inaccurate = std::fabs(alpha_col - alpha_row) > 1e-7 * std::max(1.0, std::fabs(alpha_col));
    // The weights are updated from the vectors of the old basis, before factor.update receives
    // pointers to them.
    hvectorIntoQp(aq_qp_, aq);
    hvectorIntoQp(ep_qp_, ep);
    pricing.updateWeights(aq_qp_, ep_qp_, leaving, entering);
    factor.update(&aq, &ep, &p, &hint);
    ++updates_since_refactor;
    // A hint changed from 99999 is the factor's own request. Only the flag is set here; refactor
    // does the work and clears it.
    if (updates_since_refactor >= settings.reinversion_frequency || hint != 99999 || inaccurate)
        reinversion_wanted = true;
    // aq and ep describe the basis before the exchange, so their tags are dropped to prevent
    // reuse.
    column_tag = -1;
    row_tag = -1;
}
