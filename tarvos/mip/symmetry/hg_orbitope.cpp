// Orbitope row classification, orbitope fixing and stabilizer orbits with
// orbital fixing at search nodes.
#include <algorithm>
#include <climits>
#include <set>

#include "tarvos/base/hg_lp.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/symmetry/hg_symmetry.h"

namespace {
constexpr int kReasonFixing = kHgReasonUnknown;

// Reads the model's bounds, not the domain's, so a column that branching has fixed still counts as
// binary.
bool modelBinary(const HgLp& lp, int col) {
    return !lp.integrality_.empty() && lp.integrality_[col] != HgVarType::kContinuous && lp.col_lower_[col] == 0.0 &&
           lp.col_upper_[col] == 1.0;
}
bool modelContinuous(const HgLp& lp, int col) {
    return lp.integrality_.empty() || lp.integrality_[col] == HgVarType::kContinuous;
}
}  // namespace

// ------------------------------------------------------------ classification

void HgOrbitope::classifyRows(HgCliqueTable& cliquetable) {
    // rowKind becomes 1 when one clique holds all C entries of the row at value 1, and 2 when one
    // holds them all at value 0. During a pass, -1 means undecided and 0 means rejected for that
    // pass's v.
    const int C = columnCount, R = rowCount;
    for (int j = 0; j < C; ++j)
        for (int r = 0; r < R; ++r) rowOfColumn.emplace(entry(j, r), r);
    rowKind.assign(R, -1);
    classifiedRows = 0;
    const auto& records = cliquetable.records();
    const auto& pool = cliquetable.pool();
    for (int v = 1; v >= 0; --v) {
        // A row rejected for value 1 may still qualify for value 0, so it is reopened before the
        // second pass.
        if (v == 0)
            for (auto& k : rowKind)
                if (k == 0) k = -1;
        bool done = classifiedRows == R;
        for (int l = 1; l < C && !done; ++l)
            for (int m = 0; m < l && !done; ++m) {
                for (int r = 0; r < R && !done; ++r) {
                    if (rowKind[r] != -1) continue;
                    HgCliqueTable::CliqueVar a(entry(m, r), v), b(entry(l, r), v);
                    if (a.index() == b.index()) {
                        rowKind[r] = 0;
                        continue;
                    }
                    // Any two entries of a full row clique share it, so one pair without a shared
                    // clique rules the row out for this v.
                    int id = cliquetable.sharedClique(cliquetable.queries(), a, b);
                    if (id == -1) {
                        rowKind[r] = 0;
                        continue;
                    }
                    // The clique may cover only part of the row or reach outside it. With C = 4
                    // and a count of 3 the row stays at -1, and a later column pair can try again.
                    int count = 0;
                    for (int k = records[id].firstPos; k < records[id].endPos; ++k) {
                        if (static_cast<int>(pool[k].val) != v) continue;
                        auto it = rowOfColumn.find(static_cast<int>(pool[k].col));
                        if (it != rowOfColumn.end() && it->second == r) ++count;
                    }
                    if (count == C) {
                        rowKind[r] = v == 1 ? 1 : 2;
                        ++classifiedRows;
                        if (classifiedRows == R) done = true;
                    }
                }
                if (classifiedRows == R) done = true;
            }
    }
}

// ------------------------------------------------------------ fixing

int HgSymmetryResult::runOrbitopeFixing(HgDomain& domain) const {
    if (orbitopeOfColumn.empty() || domain.branchingPositions().empty()) return 0;
    // The set handles each orbitope once, however many of its columns were branched on.
    std::set<int> touched;
    for (int pos : domain.branchingPositions()) {
        auto it = orbitopeOfColumn.find(domain.changeStack()[pos].column);
        if (it != orbitopeOfColumn.end()) touched.insert(it->second);
    }
    int total = 0;
    for (int idx : touched) {
        total += orbitopes[idx].fixAtNode(domain);
        if (domain.infeasible()) break;
    }
    return total;
}

// Uses only rows that hold a branched column, each once and in branching order. Both fixing
// methods compare columns lexicographically in that row order, so the order of rows affects which
// entries get fixed.
int HgOrbitope::fixAtNode(HgDomain& domain) const {
    std::vector<std::uint8_t> seen(rowCount, 0);
    std::vector<int> rows;
    bool packingOnly = true;
    for (int pos : domain.branchingPositions()) {
        auto it = rowOfColumn.find(domain.changeStack()[pos].column);
        if (it == rowOfColumn.end() || seen[it->second]) continue;
        seen[it->second] = 1;
        rows.push_back(it->second);
        // rows of unknown kind go to the general method as well
        if (rowKind[it->second] != 1 && rowKind[it->second] != 2) packingOnly = false;
    }
    if (rows.empty()) return 0;
    return packingOnly ? fixAsPacking(rows, domain) : fixAsFull(rows, domain);
}

// The mark is 1 in a kind 1 row and 0 in a kind 2 row, and a row holds at most one. With columns
// in non-increasing order, a row's mark lies no further right than the frontier k, which grows by
// at most one per row. The result counts bounds set here, not those from propagation.
int HgOrbitope::fixAsPacking(const std::vector<int>& rows, HgDomain& domain) const {
    const int C = columnCount, m = static_cast<int>(rows.size());
    auto fixedAtMark = [&](int row, int x) {
        return rowKind[row] == 1 ? domain.col_lower_[x] > 0.5 : domain.col_upper_[x] < 0.5;
    };
    auto canTakeMark = [&](int row, int x) {
        return rowKind[row] == 2 ? domain.col_lower_[x] < 0.5 : domain.col_upper_[x] > 0.5;
    };
    int count = 0;
    auto setMark = [&](int row, int x) {
        if (rowKind[row] == 2)
            domain.changeBound(HgBoundType::kUpper, x, 0.0, kReasonFixing);
        else
            domain.changeBound(HgBoundType::kLower, x, 1.0, kReasonFixing);
        ++count;
        return !domain.infeasible();
    };
    auto setOther = [&](int row, int x) {
        if (rowKind[row] == 2) {
            if (domain.col_lower_[x] > 0.5) return true;
            domain.changeBound(HgBoundType::kLower, x, 1.0, kReasonFixing);
        } else {
            if (domain.col_upper_[x] < 0.5) return true;
            domain.changeBound(HgBoundType::kUpper, x, 0.0, kReasonFixing);
        }
        ++count;
        return !domain.infeasible();
    };
    std::vector<int> first(m, -1);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < C; ++j)
            if (fixedAtMark(rows[i], entry(j, rows[i]))) {
                first[i] = j;
                break;
            }
    int k = 0;
    for (int i = 0; i < m; ++i) {
        // This row's mark is fixed beyond the frontier. In the first row the frontier is column 0,
        // so a mark fixed in column 1 is already infeasible.
        if (first[i] > k) {
            domain.setInfeasible();
            return count;
        }
        int x = entry(k, rows[i]);
        if (!canTakeMark(rows[i], x)) continue;
        // Tests how far the frontier could get if x stayed unmarked. With k = 0 and the next row's
        // first mark in column 1, kk is still 0 there, so x must take the mark.
        int kk = k;
        for (int i2 = i + 1; i2 < m; ++i2) {
            if (first[i2] > kk) {
                if (!setMark(rows[i], x)) return count;
                break;
            }
            if (canTakeMark(rows[i2], entry(kk, rows[i2]))) {
                ++kk;
                if (kk == C) break;
            }
        }
        // The new column k cannot hold a mark in rows 0 to i. With two free rows and C = 3, this
        // sets column 1 in the first row, then column 2 in both: three bounds.
        ++k;
        if (k == C) break;
        for (int s = 0; s <= i; ++s)
            if (!setOther(rows[s], entry(k, rows[s]))) return count;
    }
    for (int j = k + 1; j < C; ++j)
        for (int s = 0; s < m; ++s)
            if (!setOther(rows[s], entry(j, rows[s]))) return count;
    if (!domain.infeasible() && count > 0) domain.propagate();
    return count;
}

// Builds the lexicographically smallest and largest completion of each column, given that column j
// is not smaller than column j + 1, and fixes the leading rows where the two agree. Entries are 1,
// 0, or -1 for free. Without a valid completion the domain is made infeasible.
int HgOrbitope::fixAsFull(const std::vector<int>& rows, HgDomain& domain) const {
    const int C = columnCount, m = static_cast<int>(rows.size());
    std::vector<std::vector<int>> F(C, std::vector<int>(m));
    for (int j = 0; j < C; ++j)
        for (int i = 0; i < m; ++i) {
            int x = entry(j, rows[i]);
            F[j][i] = domain.col_lower_[x] == 1.0 ? 1 : (domain.col_upper_[x] == 0.0 ? 0 : -1);
        }
    auto MIN = F;
    for (int i = 0; i < m; ++i)
        if (MIN[C - 1][i] == -1) MIN[C - 1][i] = 0;
    for (int j = C - 2; j >= 0; --j) {
        // istar is the first row where both columns are fixed and differ. If there is none,
        // copying the right neighbour gives the smallest allowed column.
        int istar = -1;
        for (int i = 0; i < m; ++i)
            if (MIN[j][i] != -1 && MIN[j + 1][i] != -1 && MIN[j][i] != MIN[j + 1][i]) {
                istar = i;
                break;
            }
        if (istar == -1) {
            for (int i = 0; i < m; ++i)
                if (MIN[j][i] == -1) MIN[j][i] = MIN[j + 1][i];
            continue;
        }
        // Column j must first exceed its neighbour at istar or above; the last possible row keeps
        // it smallest. For (-1, 0) against (0, 1), istar is 1 and ii is 0, which gives (1, 0).
        int ii = -1;
        for (int i = istar; i >= 0; --i)
            if (MIN[j][i] != 0 && MIN[j + 1][i] != 1) {
                ii = i;
                break;
            }
        if (ii == -1) {
            domain.setInfeasible();
            return 0;
        }
        for (int i = 0; i < ii; ++i)
            if (MIN[j][i] == -1) MIN[j][i] = MIN[j + 1][i];
        MIN[j][ii] = 1;
        for (int i = ii + 1; i < m; ++i)
            if (MIN[j][i] == -1) MIN[j][i] = 0;
    }
    // The mirror image, run from the first column on: each column becomes as large as its left
    // neighbour allows. For example, (-1, 1) to the right of (1, 0) becomes (0, 1).
    auto MAX = F;
    for (int i = 0; i < m; ++i)
        if (MAX[0][i] == -1) MAX[0][i] = 1;
    for (int j = 1; j < C; ++j) {
        int istar = -1;
        for (int i = 0; i < m; ++i)
            if (MAX[j - 1][i] != -1 && MAX[j][i] != -1 && MAX[j - 1][i] != MAX[j][i]) {
                istar = i;
                break;
            }
        if (istar == -1) {
            for (int i = 0; i < m; ++i)
                if (MAX[j][i] == -1) MAX[j][i] = MAX[j - 1][i];
            continue;
        }
        int ii = -1;
        for (int i = istar; i >= 0; --i)
            if (MAX[j - 1][i] != 0 && MAX[j][i] != 1) {
                ii = i;
                break;
            }
        if (ii == -1) {
            domain.setInfeasible();
            return 0;
        }
        for (int i = 0; i < ii; ++i)
            if (MAX[j][i] == -1) MAX[j][i] = MAX[j - 1][i];
        MAX[j][ii] = 0;
        for (int i = ii + 1; i < m; ++i)
            if (MAX[j][i] == -1) MAX[j][i] = 1;
    }
    int count = 0;
    // Rows after the first disagreement are not settled, even where the values match. With MIN (1,
    // 0, 0) and MAX (1, 1, 0), only the first row is fixed.
    for (int j = 0; j < C; ++j)
        for (int i = 0; i < m; ++i) {
            if (MIN[j][i] != MAX[j][i]) break;
            int x = entry(j, rows[i]);
            if (domain.col_lower_[x] != domain.col_upper_[x]) {
                ++count;
                if (MIN[j][i] == 1)
                    domain.changeBound(HgBoundType::kLower, x, 1.0, kReasonFixing);
                else
                    domain.changeBound(HgBoundType::kUpper, x, 0.0, kReasonFixing);
                if (domain.infeasible()) return count;
            }
        }
    if (!domain.infeasible()) domain.propagate();
    return count;
}

// ------------------------------------------------------------ stabilizers

std::shared_ptr<const StabilizerOrbits> HgSymmetryResult::stabilizerOrbitsAt(const HgDomain& domain) {
    // Rebuilds orbitParent and classSize on each call, so findOrbit answers for the latest call
    // only. The returned object keeps its own lists.
    const HgLp& lp = *domain.mipsolver->model;
    const int n = static_cast<int>(movedColumns.size());
    std::vector<int> S;
    for (int pos : domain.branchingPositions()) {
        const HgBoundChange& ch = domain.changeStack()[pos];
        int c = ch.column;
        if (c < 0 || c >= static_cast<int>(positionOfColumn.size()) || positionOfColumn[c] == -1) continue;
        // A binary column branched to 0 puts no condition on the generators; the other branched
        // columns must stay in place.
        if (ch.boundtype == HgBoundType::kUpper && modelBinary(lp, c)) continue;
        S.push_back(positionOfColumn[c]);
    }
    orbitParent.resize(n);
    classSize.assign(n, 1);
    for (int p = 0; p < n; ++p) orbitParent[p] = p;
    for (int g = 0; g < numKeptGenerators; ++g) {
        const int* img = &generatorImages[static_cast<std::size_t>(g) * n];
        bool skip = false;
        // p is a position while img holds column indices, hence the comparison with movedColumns.
        // One moved column of S discards the whole generator.
        for (int p : S)
            if (img[p] != movedColumns[p]) {
                skip = true;
                break;
            }
        if (skip) continue;
        for (int p = 0; p < n; ++p) {
            if (img[p] == movedColumns[p]) continue;
            int a = findOrbit(movedColumns[p]), b = findOrbit(img[p]);
            if (a == b) continue;
            if (classSize[b] < classSize[a]) {
                orbitParent[b] = a;
                classSize[a] += classSize[b];
            } else {
                orbitParent[a] = b;
                classSize[b] += classSize[a];
            }
        }
    }
    auto orbits = std::make_shared<StabilizerOrbits>();
    for (int p = 0; p < n; ++p) {
        int c = movedColumns[p];
        // Continuous columns are skipped, and a general integer column in a larger orbit enters
        // neither list, because fixOrbits sets only 0 or 1.
        if (modelContinuous(lp, c)) continue;
        int r = findOrbit(c);
        if (classSize[r] == 1)
            orbits->fixedPointColumns.push_back(c);
        else if (modelBinary(lp, c))
            orbits->orbitMembers.push_back(c);
    }
    std::sort(orbits->fixedPointColumns.begin(), orbits->fixedPointColumns.end());
    // Sorting by root makes each orbit one contiguous run. findOrbit may shorten paths meanwhile,
    // but it changes no root, so the order stays consistent.
    std::sort(orbits->orbitMembers.begin(), orbits->orbitMembers.end(),
              [&](int a, int b) { return findOrbit(a) < findOrbit(b); });
    // Orbit g covers orbitBounds[g] up to, but not including, orbitBounds[g + 1]. Orbits of sizes
    // 2 and 3 give 0, 2, 5.
    if (!orbits->orbitMembers.empty()) {
        orbits->orbitBounds.push_back(0);
        for (std::size_t i = 1; i < orbits->orbitMembers.size(); ++i)
            if (findOrbit(orbits->orbitMembers[i - 1]) != findOrbit(orbits->orbitMembers[i]))
                orbits->orbitBounds.push_back(static_cast<int>(i));
        orbits->orbitBounds.push_back(static_cast<int>(orbits->orbitMembers.size()));
    }
    // fixOrbits goes back to this record for the orbitopes, so the record must outlive the
    // returned orbits.
    orbits->result = this;
    return orbits;
}

// Relies on the sorted list from stabilizerOrbitsAt. Columns outside movedColumns give false too.
bool StabilizerOrbits::isFixedPoint(int col) const {
    return std::binary_search(fixedPointColumns.begin(), fixedPointColumns.end(), col);
}

int StabilizerOrbits::fixOrbits(HgDomain& domain) const {
    int count = result->runOrbitopeFixing(domain);
    if (domain.infeasible() || orbitMembers.empty()) return count;
    const int groups = static_cast<int>(orbitBounds.size()) - 1;
    for (int g = 0; g < groups; ++g) {
        // One fixed member decides the value of its whole orbit; an orbit without one is passed
        // over.
        int c = -1;
        for (int i = orbitBounds[g]; i < orbitBounds[g + 1]; ++i)
            if (domain.col_lower_[orbitMembers[i]] == domain.col_upper_[orbitMembers[i]]) {
                c = orbitMembers[i];
                break;
            }
        if (c == -1) continue;
        int before = domain.stackSize();
        int countBefore = count;
        bool up = domain.col_lower_[c] == 1.0;
        for (int i = orbitBounds[g]; i < orbitBounds[g + 1]; ++i) {
            int x = orbitMembers[i];
            if (up && domain.col_lower_[x] != 1.0) {
                ++count;
                domain.changeBound(HgBoundType::kLower, x, 1.0, kReasonFixing);
            } else if (!up && domain.col_upper_[x] != 0.0) {
                ++count;
                domain.changeBound(HgBoundType::kUpper, x, 0.0, kReasonFixing);
            }
            if (domain.infeasible()) return count;
        }
        if (count > countBefore) {
            domain.propagate();
            if (domain.infeasible()) return count;
            // More new stack entries than bounds set here means that propagation changed other
            // columns, perhaps in orbits already passed. With 2 bounds set and 5 entries added, g
            // becomes -1 and the loop resumes at orbit 0.
            if (domain.stackSize() - before > count - countBefore) g = -1;  // start again
        }
    }
    return count;
}
