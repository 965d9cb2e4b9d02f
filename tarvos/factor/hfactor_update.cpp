// Forrest-Tomlin updates: the spike replaces the leaving column of U at a new
// last position and a row eta removes the entries it leaves below the diagonal.
// Also the batch form for several basis changes and the saved representation.
#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/core/debug_check.h"
#include "tarvos/factor/hfactor.h"

namespace {
// Keeps U in two copies, by column and by row, and changes both in step as basis columns are
// swapped. update takes the single or the batch path; both mark the old position dead with pivot
// row -1 and append a new position and one row eta per change. The row copy names a column by its
// pivot row, so upper_position_of_row links the two copies. updateBatch first computes the new
// columns, pivots and etas while the old structure stands, then rewires that structure in a second
// pass. getInvert and setInvert copy the arrays out and back.
constexpr double kTiny = 1e-14;

// The dense work array is all zero (it is between updates).
bool allZero(const std::vector<double>& v) {
    // The comparison is exact: -0.0 passes, while a NaN or any tiny leftover fails.
    for (const double x : v)
        if (x != 0) return false;
    return true;
}
}

// Walks the row copy at position p to visit only the columns that hold row r, and fills each gap
// with the column's last entry, so the order inside a column is not kept. The extent of row p
// itself stays as it was, because the callers still need its length to count spare room.
void HFactor::removeUpperRowFromColumns(int p, int r) {
    for (int k = upper_row_start[p]; k < upper_row_end[p]; k++) {
        const int q = upper_position_of_row[upper_row_index[k]];
        // After the decrement, last is the slot of the old final entry, so the search has to
        // include it. A column in slots 4 to 6 with end 7 gets end 6 and is searched through slot
        // 6.
        const int last = --upper_end[q];
        for (int l = upper_start[q]; l <= last; l++)
            if (upper_index[l] == r) {
                upper_index[l] = upper_index[last];
                upper_value[l] = upper_value[last];
                break;
            }
    }
}

// Mirror of removeUpperRowFromColumns: the entries of column p lead to the rows that hold the
// label r.
void HFactor::removeUpperColumnFromRows(int p, int r) {
    for (int k = upper_start[p]; k < upper_end[p]; k++) {
        const int t = upper_position_of_row[upper_index[k]];
        const int last = --upper_row_end[t];
        for (int l = upper_row_start[t]; l <= last; l++)
            if (upper_row_index[l] == r) {
                upper_row_index[l] = upper_row_index[last];
                upper_row_value[l] = upper_row_value[last];
                break;
            }
        // A row owns a slot with room to grow, so the freed place is counted for reuse by
        // addUpperColumnToRows. Columns keep no such count.
        upper_row_spare[t]++;
    }
}

// Enters the column stored from col_start up to col_end into the row copy under the label r. The
// column must not contain row r itself; both callers keep the pivot out of it.
void HFactor::addUpperColumnToRows(int col_start, int col_end, int r) {
    for (int k = col_start; k < col_end; k++) {
        const int t = upper_position_of_row[upper_index[k]];
        // A full row moves to a larger slot at the end of the row arrays, and its old slot is
        // abandoned. A row of 10 entries gets 1.1 * 10 + 5 = 16 places, 6 of them spare; an empty
        // row gets 5.
        if (upper_row_spare[t] == 0) {
            const int length = upper_row_end[t] - upper_row_start[t];
            const int grow = static_cast<int>(1.1 * length + 5);
            const int slot = static_cast<int>(upper_row_index.size());
            upper_row_index.resize(slot + grow);
            upper_row_value.resize(slot + grow);
            for (int l = 0; l < length; l++) {
                upper_row_index[slot + l] = upper_row_index[upper_row_start[t] + l];
                upper_row_value[slot + l] = upper_row_value[upper_row_start[t] + l];
            }
            upper_row_start[t] = slot;
            upper_row_end[t] = slot + length;
            upper_row_spare[t] = grow - length;
        }
        const int slot = upper_row_end[t]++;
        upper_row_index[slot] = r;
        upper_row_value[slot] = upper_value[k];
        upper_row_spare[t]--;
    }
}

// aq and ep are parallel chains linked by next, and iRow gives one leaving row per link. A chain
// of one link goes to updateFT, which uses only the first entry of iRow.
void HFactor::update(HVector* aq, HVector* ep, int* iRow, int* hint) {
    (void)hint;
    ++generation;
    ZK_DCHECK(aq && ep && iRow);
    ZK_DCHECK_MSG(allZero(dwork), "dwork is zero between updates");
    refactor_info.clear();
    if (aq->next) {
        updateBatch(aq, ep, iRow);
    } else {
        updateFT(aq, ep, *iRow);
    }
    ZK_DCHECK_MSG(allZero(dwork), "dwork is zero between updates");
    ZK_DCHECK_MSG(eta_start.size() == eta_pivot_row.size() + 1, "one eta start more than the etas");
    ZK_DCHECK(upper_start.size() == upper_end.size() && upper_pivot_row.size() == upper_pivot_value.size());
    ZK_DCHECK(upper_row_start.size() == upper_pivot_row.size() && upper_row_end.size() == upper_pivot_row.size());
}

// Off-diagonal entries of the new column come from the packed part of aq, but the pivot comes from
// aq->array[r] times the old pivot. The eta is the packed part of ep times minus the old pivot.
// With v = 2, alpha = 3 and a packed ep value of 0.5, the new pivot is 6 and the eta entry is -1.
void HFactor::updateFT(HVector* aq, HVector* ep, int r) {
    ZK_DCHECK(r >= 0 && r < num_row);
    const int p = upper_position_of_row[r];
    ZK_DCHECK_MSG(upper_pivot_row[p] == r, "the leaving row holds an active U position");
    const double v = upper_pivot_value[p];
    const double alpha = aq->array[r];
    upper_pivot_row[p] = -1;
    // The old row and column go before the new column is entered. Old and new column share the
    // label r in the row copy, so a later removal could drop the new entry instead of the old one.
    removeUpperRowFromColumns(p, r);
    removeUpperColumnFromRows(p, r);

    const int col_start = static_cast<int>(upper_index.size());
    upper_start.push_back(col_start);
    for (int k = 0; k < aq->pack_count; k++) {
        if (aq->pack_index[k] == r) continue;
        upper_index.push_back(aq->pack_index[k]);
        upper_value.push_back(aq->pack_value[k]);
    }
    const int col_end = static_cast<int>(upper_index.size());
    upper_end.push_back(col_end);
    addUpperColumnToRows(col_start, col_end, r);

    // The new position inherits the row slot of p. It starts empty, since the last row of U has
    // nothing to the right of its pivot, and the whole slot becomes spare: 3 entries and 2 spare
    // places at p give 5 spare here.
    upper_row_start.push_back(upper_row_start[p]);
    upper_row_end.push_back(upper_row_start[p]);
    upper_row_spare.push_back(upper_row_spare[p] + upper_row_end[p] - upper_row_start[p]);

    upper_position_of_row[r] = static_cast<int>(upper_pivot_row.size());
    upper_pivot_row.push_back(r);
    upper_pivot_value.push_back(alpha * v);
    upper_pivot_huge |= hugePivot(upper_pivot_value.back());

    for (int k = 0; k < ep->pack_count; k++) {
        if (ep->pack_index[k] == r) continue;
        eta_index.push_back(ep->pack_index[k]);
        eta_value.push_back(-ep->pack_value[k] * v);
    }
    eta_pivot_row.push_back(r);
    eta_start.push_back(static_cast<int>(eta_index.size()));
}

// The vectors of each change do not yet reflect the changes before it in the batch, so the first
// pass corrects them one by one. That pass only appends to the column and eta storage; s_t holds
// the extents of the new columns until the second pass publishes them. The ep chain must be at
// least as long as the aq chain, whose end stops the loop.
void HFactor::updateBatch(HVector* aq, HVector* ep, int* iRow) {
    std::vector<HVector*> aq_t;
    std::vector<HVector*> ep_t;
    for (HVector *a = aq, *e = ep; a; a = a->next, e = e->next) {
        aq_t.push_back(a);
        ep_t.push_back(e);
    }
    const int m = static_cast<int>(aq_t.size());
    std::vector<int> p_t(m), s_t(m + 1);
    std::vector<double> v_t(m), w_t(m);
    for (int t = 0; t < m; t++) {
        ZK_DCHECK(iRow[t] >= 0 && iRow[t] < num_row);
        p_t[t] = upper_position_of_row[iRow[t]];
        ZK_DCHECK_MSG(upper_pivot_row[p_t[t]] == iRow[t], "each leaving row holds an active U position");
        v_t[t] = upper_pivot_value[p_t[t]];
    }
    s_t[0] = static_cast<int>(upper_index.size());
    const int n0 = static_cast<int>(eta_pivot_row.size());
    std::vector<std::pair<int, int>> Q;
    std::vector<int>& list = iwork;
    list.clear();
    double* d = dwork.data();

    // Empties the work array through the list of touched rows and passes on values above kTiny in
    // magnitude. A row may be listed twice: the first visit zeroes it, so the second finds 0 and
    // skips it. Every row written in d must be listed or cleared by hand, or dwork would not
    // return to zero.
    auto takeList = [&](auto&& sink) {
        for (int s : list) {
            const double x = d[s];
            d[s] = 0;
            if (x == 0) continue;
            if (std::fabs(x) > kTiny) sink(s, x);
        }
        list.clear();
    };

    for (int t = 0; t < m; t++) {
        const int r = iRow[t];
        list.clear();
        for (int k = 0; k < aq_t[t]->pack_count; k++) {
            d[aq_t[t]->pack_index[k]] = aq_t[t]->pack_value[k];
            list.push_back(aq_t[t]->pack_index[k]);
        }
        // Brings the spike through the etas this batch has already added, oldest first, because a
        // later eta may read a row that an earlier one changed. Eta u of the batch is number n0 +
        // u in the whole file.
        for (int u = 0; u < t; u++) {
            double sum = 0;
            for (int k = eta_start[n0 + u]; k < eta_start[n0 + u + 1]; k++) sum += d[eta_index[k]] * eta_value[k];
            d[iRow[u]] -= sum;
            list.push_back(iRow[u]);
        }
        // The diagonal part is set aside for the pivot and cleared, so the stored column holds
        // only off-diagonal entries.
        const double S = d[r];
        d[r] = 0;
        takeList([&](int s, double x) {
            upper_index.push_back(s);
            upper_value.push_back(x);
        });
        s_t[t + 1] = static_cast<int>(upper_index.size());

        for (int k = 0; k < ep_t[t]->pack_count; k++) {
            d[ep_t[t]->pack_index[k]] = ep_t[t]->pack_value[k];
            list.push_back(ep_t[t]->pack_index[k]);
        }
        // Eliminates the rows that left earlier in the batch from the new row. Q runs by ascending
        // old position, so that fill from one elimination at a later position is already in d when
        // L is read there. The final assignment to 0 removes any rounding residue.
        for (const auto& [pq, u] : Q) {
            (void)pq;
            const double L = d[iRow[u]];
            if (std::fabs(L) > kTiny) {
                for (int k = 0; k < ep_t[u]->pack_count; k++) {
                    const int s = ep_t[u]->pack_index[k];
                    d[s] += -v_t[u] * L * ep_t[u]->pack_value[k];
                    list.push_back(s);
                }
            }
            d[iRow[u]] = 0;
        }
        // Solves for the row's values at the new columns of the batch, in the order they will take
        // in U, since column u may use values found for columns before it. The extents come from
        // s_t because upper_end does not cover these columns yet.
        for (int u = 0; u < t; u++) {
            double sum = 0;
            for (int k = s_t[u]; k < s_t[u + 1]; k++) sum += d[upper_index[k]] * upper_value[k];
            d[iRow[u]] = (d[iRow[u]] - sum) / w_t[u];
            list.push_back(iRow[u]);
        }
        double sum = 0;
        for (int k = s_t[t]; k < s_t[t + 1]; k++) sum += d[upper_index[k]] * upper_value[k];
        // New pivot: the diagonal part of the spike plus the old pivot times the product of row
        // and column. With S = 1, v = 2 and sum = 0.5 it is 2.
        w_t[t] = S + v_t[t] * sum;
        // Cleared only now, because the sums over earlier columns may read row r. The eta must not
        // contain its own pivot row.
        d[r] = 0;
        takeList([&](int s, double y) {
            eta_index.push_back(s);
            eta_value.push_back(-y * v_t[t]);
        });
        eta_pivot_row.push_back(r);
        eta_start.push_back(static_cast<int>(eta_index.size()));
        Q.insert(std::upper_bound(Q.begin(), Q.end(), std::make_pair(p_t[t], t)), std::make_pair(p_t[t], t));
    }

    // Each change is completed before the next begins. New column t may have an entry in a row
    // that leaves later in the batch; it is entered under that row's old position and taken out
    // again when that row's turn comes, which needs the new position and upper_end of column t in
    // place.
    for (int t = 0; t < m; t++) {
        const int r = iRow[t];
        const int p = p_t[t];
        removeUpperRowFromColumns(p, r);
        removeUpperColumnFromRows(p, r);
        addUpperColumnToRows(s_t[t], s_t[t + 1], r);
        upper_start.push_back(s_t[t]);
        upper_end.push_back(s_t[t + 1]);
        upper_row_start.push_back(upper_row_start[p]);
        upper_row_end.push_back(upper_row_start[p]);
        upper_row_spare.push_back(upper_row_spare[p] + upper_row_end[p] - upper_row_start[p]);
        // Set before the push, so the size is the index the new pivot is about to take.
        upper_position_of_row[r] = static_cast<int>(upper_pivot_row.size());
        upper_pivot_row[p] = -1;
        upper_pivot_row.push_back(r);
        upper_pivot_value.push_back(w_t[t]);
        upper_pivot_huge |= hugePivot(w_t[t]);
    }
}

// Returns an independent copy of L, U and the etas, including dead positions and spare room in the
// rows, so updates can continue after a restore. An array added to the representation must also be
// added to setInvert and to the move assignment below.
HgInvertibleRepresentation HFactor::getInvert() const {
    HgInvertibleRepresentation rep;
    rep.lower_pivot_row = lower_pivot_row;
    rep.lower_position_of_row = lower_position_of_row;
    rep.lower_start = lower_start;
    rep.lower_index = lower_index;
    rep.lower_value = lower_value;
    rep.lower_row_start = lower_row_start;
    rep.lower_row_index = lower_row_index;
    rep.lower_row_value = lower_row_value;
    rep.upper_position_of_row = upper_position_of_row;
    rep.upper_pivot_row = upper_pivot_row;
    rep.upper_pivot_value = upper_pivot_value;
    rep.upper_start = upper_start;
    rep.upper_end = upper_end;
    rep.upper_index = upper_index;
    rep.upper_value = upper_value;
    rep.upper_row_start = upper_row_start;
    rep.upper_row_end = upper_row_end;
    rep.upper_row_spare = upper_row_spare;
    rep.upper_row_index = upper_row_index;
    rep.upper_row_value = upper_row_value;
    rep.eta_start = eta_start;
    rep.eta_index = eta_index;
    rep.eta_value = eta_value;
    rep.eta_pivot_row = eta_pivot_row;
    rep.eta_pivot_value = eta_pivot_value;
    return rep;
}

void HFactor::setInvert(const HgInvertibleRepresentation& rep) {
    ++generation;
    factor_arrays_unused = false;
    lower_pivot_row = rep.lower_pivot_row;
    lower_position_of_row = rep.lower_position_of_row;
    lower_start = rep.lower_start;
    lower_index = rep.lower_index;
    lower_value = rep.lower_value;
    lower_row_start = rep.lower_row_start;
    lower_row_index = rep.lower_row_index;
    lower_row_value = rep.lower_row_value;
    // Runs after the lower arrays are in place, as the representation does not carry what it sets
    // up.
    setLowerEmptyPrefix();
    upper_position_of_row = rep.upper_position_of_row;
    upper_pivot_row = rep.upper_pivot_row;
    upper_pivot_value = rep.upper_pivot_value;
    // The flag is not part of the representation, so it is rebuilt from the restored pivots. The
    // updates only ever turn it on.
    upper_pivot_huge = false;
    for (const double pivot : upper_pivot_value) upper_pivot_huge |= hugePivot(pivot);
    upper_start = rep.upper_start;
    upper_end = rep.upper_end;
    upper_index = rep.upper_index;
    upper_value = rep.upper_value;
    upper_row_start = rep.upper_row_start;
    upper_row_end = rep.upper_row_end;
    upper_row_spare = rep.upper_row_spare;
    upper_row_index = rep.upper_row_index;
    upper_row_value = rep.upper_row_value;
    eta_start = rep.eta_start;
    eta_index = rep.eta_index;
    eta_value = rep.eta_value;
    eta_pivot_row = rep.eta_pivot_row;
    eta_pivot_value = rep.eta_pivot_value;
}

// Takes over the storage of each vector instead of copying it, so other must be assigned again
// before its contents are relied on. The self check matters because moving a vector onto itself
// may lose its contents.
HgInvertibleRepresentation& HgInvertibleRepresentation::operator=(HgInvertibleRepresentation&& other) noexcept {
    if (this == &other) return *this;
    lower_pivot_row = std::move(other.lower_pivot_row);
    lower_position_of_row = std::move(other.lower_position_of_row);
    lower_start = std::move(other.lower_start);
    lower_index = std::move(other.lower_index);
    lower_value = std::move(other.lower_value);
    lower_row_start = std::move(other.lower_row_start);
    lower_row_index = std::move(other.lower_row_index);
    lower_row_value = std::move(other.lower_row_value);
    upper_position_of_row = std::move(other.upper_position_of_row);
    upper_pivot_row = std::move(other.upper_pivot_row);
    upper_pivot_value = std::move(other.upper_pivot_value);
    upper_start = std::move(other.upper_start);
    upper_end = std::move(other.upper_end);
    upper_index = std::move(other.upper_index);
    upper_value = std::move(other.upper_value);
    upper_row_start = std::move(other.upper_row_start);
    upper_row_end = std::move(other.upper_row_end);
    upper_row_spare = std::move(other.upper_row_spare);
    upper_row_index = std::move(other.upper_row_index);
    upper_row_value = std::move(other.upper_row_value);
    eta_start = std::move(other.eta_start);
    eta_index = std::move(other.eta_index);
    eta_value = std::move(other.eta_value);
    eta_pivot_row = std::move(other.eta_pivot_row);
    eta_pivot_value = std::move(other.eta_pivot_value);
    return *this;
}
