/*
 * Derives cuts from combinations of tight LP rows, found by solving integer systems modulo a small
 * k. run turns each usable tight row into integer coefficients plus a right-hand side, one block
 * of IntegerSystem per row, and solveForModulus solves that system for k = 2, 3, 5 and 7 in turn.
 * A solution not seen before under the modulus gives row weights for the caller's aggregator, and
 * the aggregated row goes to the cut generator in two forms. Work stops at the first modulus that
 * changes the pool's cut count.
 */
#include "tarvos/mip/cuts/hg_modk_separator.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/mip/cuts/hg_cut_generator.h"
#include "tarvos/mip/cuts/hg_lp_aggregator.h"
#include "tarvos/mip/cuts/hg_lp_rows.h"
#include "tarvos/mip/cuts/hg_modk_system.h"
#include "tarvos/mip/cuts/hg_pdqsort.h"
#include "tarvos/mip/cuts/hg_transformed_lp.h"
#include "tarvos/mip/domain/hg_cut_pool.h"

namespace {

using Multiplier = HgModkSystem::Multiplier;

// The combinations handled under one modulus: an open-addressing set of
// whole multiplier lists (equal when of equal length and equal entries in
// order), stored back to back in one arena.
class MultiplierListSet {
public:
    MultiplierListSet() { reset(); }

    // False when an equal list is present already; otherwise stores a copy.
    bool insert(const Multiplier* list, int len) {
        const std::uint64_t h = hashList(list, len);
        // Growing beyond three quarters full keeps empty slots, which the probe loop needs to end:
        // with 128 slots, an insert that finds 96 lists stored grows the table. It comes before
        // pos is computed, as the mask depends on the slot count.
        if (4 * (count_ + 1) > 3 * slots_.size()) grow();
        std::size_t pos = h & (slots_.size() - 1);
        for (;;) {
            Slot& s = slots_[pos];
            if (s.len < 0) break;
            if (s.hash == h && s.len == len &&
                std::memcmp(arena_.data() + s.start, list, sizeof(Multiplier) * len) == 0)
                return false;
            pos = (pos + 1) & (slots_.size() - 1);
        }
        Slot& s = slots_[pos];
        s.hash = h;
        s.start = static_cast<int>(arena_.size());
        s.len = len;
        arena_.insert(arena_.end(), list, list + len);
        ++count_;
        return true;
    }

    bool empty() const { return count_ == 0; }

    // Back to 128 empty slots.
    void reset() {
        slots_.assign(128, Slot{});
        arena_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        int start = 0;
        int len = -1;  // -1: empty slot
    };

    // The cut pool's hash of 32-bit words, over the list's bytes.
    static std::uint64_t hashList(const Multiplier* list, int len) {
        static_assert(sizeof(Multiplier) == 2 * sizeof(std::uint32_t), "a multiplier is two words");
        return HgHashing::hashWords(reinterpret_cast<const std::uint32_t*>(list), 2 * len);
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        // Doubling from 128 keeps the size a power of two, so size - 1 works as a mask. Stored
        // lists are distinct, so moving them needs the kept hash but no list comparison, and the
        // arena stays as it is.
        slots_.assign(2 * old.size(), Slot{});
        for (const Slot& s : old) {
            if (s.len < 0) continue;
            std::size_t pos = s.hash & (slots_.size() - 1);
            while (slots_[pos].len >= 0) pos = (pos + 1) & (slots_.size() - 1);
            slots_[pos] = s;
        }
    }

    std::vector<Slot> slots_;
    std::vector<Multiplier> arena_;
    std::size_t count_ = 0;
};

// The integer system of the tight rows: block j (GF(k) column j) holds the
// integer coefficients of one accepted LP row by LP column, then the entry
// (LP column count, integer right-hand side).
struct IntegerSystem {
    std::vector<std::int64_t> values;
    std::vector<int> index;
    // Holds one element more than there are blocks; block j spans start[j] to start[j + 1] - 1.
    std::vector<int> start;
    std::vector<std::pair<int, double>> rowScales;  // (LP row, scale) per block
};

// Expects an empty aggregator and leaves it empty. Builds the system for k, then turns each
// solution not seen before into two aggregated rows for the cut generator.
template <int k>
void solveForModulus(HgModkSystem& system, const IntegerSystem& intSys, int numLpCols,
                     MultiplierListSet& used, HgLpAggregator& aggregator, HgCutGenerator& cutGen,
                     HgTransformedLp& transLp, std::vector<int>& inds, std::vector<double>& vals) {
    system.buildFromColumns<k>(intSys.values, intSys.index, intSys.start, numLpCols + 1);
    // Row numLpCols of the system holds the integer right-hand sides, and their combination is to
    // be 1 modulo k. Divided by k it is then fractional, which is what rounding needs: a sum of 7
    // with k = 3 leaves 7/3.
    system.setRhs(numLpCols, 1);
    system.solve<k>([&](std::vector<Multiplier>& list) {
        // The set compares lists entry by entry, so without this sort the same combination in
        // another order would pass as new.
        pdqsort(list.begin(), list.end(),
                [](const Multiplier& a, const Multiplier& b) { return a.column < b.column; });
        if (!used.insert(list.data(), static_cast<int>(list.size()))) return;
        for (const Multiplier& m : list) {
            const auto& rs = intSys.rowScales[m.column];
            // The complement of the multiplier modulo k is used first and the multiplier itself
            // later: for k = 3 and value 2 the fraction is (2 * 2) % 3 / 3 = 1/3 here and 2/3
            // below.
            const double w = static_cast<double>(((k - 1) * m.value) % k) / k * rs.second;
            aggregator.addRow(rs.first, w);
        }
        aggregator.getAggregatedRow(inds, vals, false);
        double rhs = 0;
        cutGen.cutFromAggregatedRow(transLp, inds, vals, rhs, true);
        // For k = 2 the complement of 1 is 1, so both weights are 1/2 and the sum still in the
        // aggregator serves both calls; the other moduli need a second sum.
        if constexpr (k != 2) {
            aggregator.clear();
            for (const Multiplier& m : list) {
                const auto& rs = intSys.rowScales[m.column];
                aggregator.addRow(rs.first, static_cast<double>(m.value) / k * rs.second);
            }
        }
        aggregator.getAggregatedRow(inds, vals, true);
        rhs = 0;
        cutGen.cutFromAggregatedRow(transLp, inds, vals, rhs, true);
        aggregator.clear();
    });
}

}  // namespace

// Appends one block to values and index and returns true, or returns false before appending
// anything, so the caller can drop a row without undoing work. solval[k] belongs to inds[k];
// entries whose value is not above feastol are left out of the block.
bool hgModkIntegerRow(const HgModkRowScaling& param, const std::vector<HgVarType>& integrality,
                      const std::vector<int>& inds, const std::vector<double>& vals, const std::vector<double>& solval,
                      double rhs, bool integral, std::vector<double>& scratch, std::vector<std::int64_t>& values,
                      std::vector<int>& index, std::int64_t& intRhs, double& scale) {
    const int len = static_cast<int>(inds.size());
    const double feastol = param.feastol;
    // An index past the end of integrality counts as continuous, so with an empty vector no column
    // counts as integer.
    auto isContinuous = [&](int j) {
        return j >= static_cast<int>(integrality.size()) || integrality[j] == HgVarType::kContinuous;
    };
    if (len > param.maxRowLength) {
        int away = 0;
        for (int k = 0; k < len; ++k)
            if (!isContinuous(inds[k]) && solval[k] > feastol) ++away;
        if (away > param.maxRowLength || (away == 0 && std::fabs(rhs) <= param.epsilon)) return false;
    }
    scale = 1.0;
    if (integral) {
        intRhs = hgRoundToInt64(rhs);
        for (int k = 0; k < len; ++k) {
            if (solval[k] <= feastol) continue;
            values.push_back(hgRoundToInt64(vals[k]));
            index.push_back(inds[k]);
        }
    } else {
        scratch.clear();
        for (int k = 0; k < len; ++k)
            if (!isContinuous(inds[k]) && solval[k] > feastol) scratch.push_back(vals[k]);
        // The right-hand side takes part in the scale search so that it becomes integral together
        // with the coefficients: scale 2 turns 0.5, 1.5 and 2.5 into 1, 3 and 5.
        if (std::fabs(rhs) > param.epsilon) scratch.push_back(-rhs);
        if (scratch.empty()) return false;
        scale = findIntegralScale(scratch.data(), static_cast<int>(scratch.size()), feastol, param.epsilon);
        if (scale == 0.0 || scale > 1e6) return false;
        intRhs = hgRoundToInt64(scale * rhs);
        for (int k = 0; k < len; ++k) {
            if (isContinuous(inds[k]) || solval[k] <= feastol) continue;
            values.push_back(hgRoundToInt64(scale * vals[k]));
            index.push_back(inds[k]);
        }
    }
    // Appended even when it is 0, so each block ends with its right-hand side entry.
    values.push_back(intRhs);
    index.push_back(param.rhsIndex);
    return true;
}

HgModkSeparator::HgModkSeparator(HgMipSolver& mipsolver)
    : HgSeparator(mipsolver, "Mod-k sepa"), mipsolver_(mipsolver) {}

void HgModkSeparator::run(HgLpRelaxation& lp, HgLpAggregator& lpAggregator, HgTransformedLp& transLp,
                          HgCutPool& cutpool) {
    const HgMipSolverData& mipdata = *mipsolver_.mipdata_;
    lp.lpSolver().ensureColwise();
    const HgLp& lpModel = lp.lpSolver().getLp();
    const int numLpCols = lp.numCols();
    const int numLpRows = lp.numRows();
    const double feastol = mipdata.feastol;
    const double epsilon = mipdata.epsilon;
    const std::vector<double>& rowActivity = lp.lpSolver().getSolution().row_value;
    const std::vector<HgVarType>& integrality = mipsolver_.model->integrality_;
    if (static_cast<int>(rowActivity.size()) != numLpRows) return;
    const HgSparseMatrix& matrix = lpModel.a_matrix_;
    if (!matrix.isColwise()) return;

    // Rows holding a continuous column away from its bounds stay out.
    std::vector<std::uint8_t> skipRow(numLpRows, 0);
    for (int col : mipdata.continuousColumns) {
        if (mipdata.domain.isFixed(col)) continue;
        if (transLp.boundDist[col] == 0.0) continue;  // a NaN distance counts as not 0
        for (int p = matrix.start_[col]; p < matrix.start_[col + 1]; ++p) skipRow[matrix.index_[p]] = 1;
    }

    HgCutGenerator cutGen(lp, cutpool);

    IntegerSystem intSys;
    const std::size_t nnz = matrix.start_.empty() ? 0 : static_cast<std::size_t>(matrix.start_[numLpCols]);
    intSys.values.reserve(nnz + numLpRows);
    intSys.index.reserve(nnz + numLpRows);
    intSys.start.reserve(numLpRows + 1);
    intSys.start.push_back(0);
    intSys.rowScales.reserve(numLpRows);
    std::vector<int> inds;
    std::vector<double> vals, upper, solval, scaleVals;
    inds.reserve(numLpCols);
    vals.reserve(numLpCols);
    upper.reserve(numLpCols);
    solval.reserve(numLpCols);
    scaleVals.reserve(numLpCols + 1);
    // The row length limit is a tenth of the LP columns plus 1000, so 3000 for 20000 columns.
    const HgModkRowScaling param{feastol, epsilon, static_cast<int>(0.1 * numLpCols + 1000), numLpCols};
    int numNonzeroRhs = 0;

    for (int r = 0; r < numLpRows; ++r) {
        if (skipRow[r]) continue;
        const double act = rowActivity[r];
        double rhs;
        double sign;
        // The upper side is tested first, so a tight equality row is taken in its <= form.
        if (lpModel.row_upper_[r] - act <= feastol) {
            rhs = lpModel.row_upper_[r];
            sign = 1.0;
        } else if (act - lpModel.row_lower_[r] <= feastol) {
            rhs = -lpModel.row_lower_[r];
            sign = -1.0;
        } else {
            continue;
        }
        const HgLpRowView row = hgLpRowView(lp, r);
        if (row.len == 0) continue;
        // Copied because transform works on the vectors in place, while row points at entries it
        // does not own.
        inds.assign(row.inds, row.inds + row.len);
        vals.resize(row.len);
        for (int k = 0; k < row.len; ++k) vals[k] = sign * row.vals[k];
        bool integersPositive = false;
        if (!transLp.transform(vals, upper, solval, inds, rhs, integersPositive, true)) continue;

        std::int64_t intRhs;
        double scale;
        if (!hgModkIntegerRow(param, integrality, inds, vals, solval, rhs, row.integral, scaleVals, intSys.values,
                              intSys.index, intRhs, scale))
            continue;
        if (intRhs != 0) ++numNonzeroRhs;
        // Closes the block just appended. start and rowScales must grow together, because a
        // multiplier's column is the block number that looks up the LP row and its scale.
        intSys.start.push_back(static_cast<int>(intSys.values.size()));
        intSys.rowScales.emplace_back(r, scale);
    }

    // If every right-hand side is 0, no combination can reach 1 modulo k.
    if (intSys.rowScales.empty() || numNonzeroRhs == 0) return;

    MultiplierListSet used;
    HgModkSystem system;
    for (int k : {2, 3, 5, 7}) {
        const int cutsBefore = hg_cut_access::poolNumCuts(cutpool);
        switch (k) {
            case 2:
                solveForModulus<2>(system, intSys, numLpCols, used, lpAggregator, cutGen, transLp, inds, vals);
                break;
            case 3:
                solveForModulus<3>(system, intSys, numLpCols, used, lpAggregator, cutGen, transLp, inds, vals);
                break;
            case 5:
                solveForModulus<5>(system, intSys, numLpCols, used, lpAggregator, cutGen, transLp, inds, vals);
                break;
            default:
                solveForModulus<7>(system, intSys, numLpCols, used, lpAggregator, cutGen, transLp, inds, vals);
                break;
        }
        if (hg_cut_access::poolNumCuts(cutpool) != cutsBefore) break;
        // The set holds the lists of one modulus; equal multipliers under another k give other row
        // weights and must not be rejected as known.
        if (!used.empty()) used.reset();
    }
}
