/*
 * Finds symmetries of a model as automorphisms of a coloured graph with a vertex per column and
 * row and an edge per nonzero. hgDetectSymmetries builds the graph, refines its partition, strips
 * the vertices that refinement isolated, and then searches, in that order. The search
 * individualizes vertices, refines, and compares each leaf with a first and a best leaf; a match
 * gives a generator. These steps share one ordered partition, whose splits are logged so that
 * backtracking can undo them. Finally, full orbitopes are separated and the remaining generators
 * are packed down to the columns they still need.
 */
#include "tarvos/mip/symmetry/hg_symmetry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "tarvos/base/hg_lp.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/domain/hg_domain.h"

namespace {

constexpr std::uint64_t kC[6] = {0xc8497d2a400d9551ull, 0x80c8963be3e4c2f3ull, 0x042d8680e260ae5bull,
                                 0x8a183895eeac1536ull, 0xa94e9c75f80ad6deull, 0x7e92251dec62835eull};
constexpr std::uint64_t kM31 = (std::uint64_t{1} << 31) - 1;

// Works modulo 2^31 - 1, where 2^31 equals 1, so the high bits can be added to the low ones. One
// fold and one subtraction are enough for a product of two 31-bit values. For example, 2^31 gives
// 1 and 2^31 - 1 gives 0.
std::uint64_t reduceM31(std::uint64_t x) {
    x = (x & kM31) + (x >> 31);
    if (x >= kM31) x -= kM31;
    return x;
}

constexpr double kInfD = std::numeric_limits<double>::infinity();

// Value classes with a tolerance band: a value joins the lowest key within it.
struct ValueClasses {
    std::map<double, int> keys{{0.0, 1}, {1.0, 2}, {-kInfD, 3}, {kInfD, 4}};
    double tol;
    explicit ValueClasses(double t) : tol(t) {}
    // The first value seen becomes the key of its class, so the classes depend on the order of
    // calls. With a tolerance of 0.01, 2.5 opens class 5, after the four seeded ones, and a later
    // 2.505 joins it.
    int classOf(double v) {
        auto it = keys.lower_bound(v - tol);
        if (it != keys.end() && it->first <= v + tol) return it->second;
        int c = static_cast<int>(keys.size()) + 1;
        keys.emplace(v, c);
        return c;
    }
};

}  // namespace

// ------------------------------------------------------------ graph

void HgSymmetryDetection::addTermModM31(std::uint32_t& hash, int cell, std::uint64_t colour) {
    // Adds one term to the hash for an arc of the given colour into the given cell. Addition makes
    // the result independent of the order of the arcs. Cells 3 and 67 share a table entry but
    // differ in f, 1 against 2, so they use the base and its square.
    std::uint64_t base = hg_detail::kHashConstants[cell & 63] & 0x7fffffffull;
    std::uint64_t e = base;
    std::uint64_t f = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell)) >> 6) + 1;
    while (f != 1) {
        e = reduceM31(e * e);
        if (f & 1) e = reduceM31(e * base);
        f >>= 1;
    }
    // The shift leaves at most 31 bits, so the product e * v fits in 64 bits.
    std::uint64_t v = (((colour & 0xffffffffull) + kC[0]) * ((colour >> 32) + kC[1])) >> 33;
    v |= 1;
    hash = static_cast<std::uint32_t>(reduceM31(static_cast<std::uint64_t>(hash) + reduceM31(e * v)));
}

// Vertices 0 to n - 1 are the columns and n to n + m - 1 the rows. Equal colours mean that two
// vertices may be exchanged as far as cost, bounds, type and degree can tell; the cells of the
// starting partition are the colour classes.
void HgSymmetryDetection::buildModelGraph(const HgLp& lp, double tolerance) {
    model = &lp;
    const int n = lp.num_col_, m = lp.num_row_;
    numColumns = n;
    numRows = m;
    numVertices = n + m;
    cellQueued.assign(n + m, 0);
    cellOfVertex.assign(n + m, 0);
    vertexHash.assign(n + m, 0);
    hashSet.assign(n + m, 0);
    hashedVertices.clear();
    // column lists from the matrix in either storage format
    std::vector<int> cstart(n + 1, 0), cindex;
    std::vector<double> cvalue;
    const HgSparseMatrix& a = lp.a_matrix_;
    // Turns row storage into column lists by counting: the entries per column are counted one slot
    // ahead, summed into starts, and then fill hands out the next free place in each column.
    if (a.isRowwise()) {
        for (int i = 0; i < m; ++i)
            for (int k = a.start_[i]; k < a.start_[i + 1]; ++k) ++cstart[a.index_[k] + 1];
        for (int j = 0; j < n; ++j) cstart[j + 1] += cstart[j];
        cindex.resize(cstart[n]);
        cvalue.resize(cstart[n]);
        std::vector<int> fill(cstart.begin(), cstart.end() - 1);
        for (int i = 0; i < m; ++i)
            for (int k = a.start_[i]; k < a.start_[i + 1]; ++k) {
                int p = fill[a.index_[k]]++;
                cindex[p] = i;
                cvalue[p] = a.value_[k];
            }
    } else if (n > 0 && a.start_.size() >= static_cast<std::size_t>(n) + 1) {
        // Reached only when the start array is complete; otherwise cstart stays zero and the graph
        // has no edges.
        cstart.assign(a.start_.begin(), a.start_.begin() + n + 1);
        cindex.assign(a.index_.begin(), a.index_.begin() + cstart[n]);
        cvalue.assign(a.value_.begin(), a.value_.begin() + cstart[n]);
    }
    const int nnz = cstart[n];
    ValueClasses classes(tolerance);
    // Each nonzero is stored twice: the first nnz arcs run from columns to rows, the next nnz from
    // rows to columns.
    adjacency.assign(2 * static_cast<std::size_t>(nnz), Arc{0, 0});
    adjacencyStart.assign(n + m + 1, 0);
    std::vector<int> rowCount(m, 0);
    for (int j = 0; j < n; ++j) {
        adjacencyStart[j] = cstart[j];
        for (int k = cstart[j]; k < cstart[j + 1]; ++k) {
            adjacency[k] = Arc{n + cindex[k], classes.classOf(cvalue[k])};
            ++rowCount[cindex[k]];
        }
    }
    adjacencyStart[n] = nnz;
    for (int i = 0; i < m; ++i) adjacencyStart[n + i + 1] = adjacencyStart[n + i] + rowCount[i];
    {
        std::vector<int> fill(adjacencyStart.begin() + n, adjacencyStart.begin() + n + m);
        for (int j = 0; j < n; ++j)
            for (int k = cstart[j]; k < cstart[j + 1]; ++k) {
                int i = cindex[k];
                // Reusing the column arc's colour keeps both directions of an edge equal without a
                // second lookup.
                adjacency[fill[i]++] = Arc{j, adjacency[k].colour};
            }
    }
    // Until dropFixedVertices shortens these ranges, each arc counts as live.
    adjacencyLiveEnd.assign(adjacencyStart.begin() + 1, adjacencyStart.end());
    // vertex colours
    std::vector<int> colour(n + m);
    std::map<std::tuple<int, int, int, int, int>, int> colKeys;
    for (int j = 0; j < n; ++j) {
        int cc = classes.classOf(lp.col_cost_[j]);
        int lc = classes.classOf(lp.col_lower_[j]);
        int uc = classes.classOf(lp.col_upper_[j]);
        int integ = lp.integrality_.empty() ? 0 : static_cast<int>(lp.integrality_[j]);
        auto key = std::make_tuple(cc, lc, uc, integ, cstart[j + 1] - cstart[j]);
        auto it = colKeys.find(key);
        if (it == colKeys.end()) {
            int num = static_cast<int>(colKeys.size()) + 1;
            // The offset sorts binary columns before other columns, and both before the rows. With
            // n = 3, binary colours lie in 1 to 3, other columns in 5 to 7, and rows start at 8.
            // The search and the counting of active columns rely on this order.
            if (!isBinaryColumn(j)) num += n + 1;
            it = colKeys.emplace(key, num).first;
        }
        colour[j] = it->second;
    }
    std::map<std::tuple<int, int, int>, int> rowKeys;
    for (int i = 0; i < m; ++i) {
        auto key = std::make_tuple(classes.classOf(lp.row_lower_[i]), classes.classOf(lp.row_upper_[i]), rowCount[i]);
        auto it = rowKeys.find(key);
        if (it == rowKeys.end()) it = rowKeys.emplace(key, static_cast<int>(rowKeys.size()) + 1).first;
        colour[n + i] = it->second + 2 * n + 1;
    }
    partitionOrder.resize(n + m);
    for (int v = 0; v < n + m; ++v) partitionOrder[v] = v;
    std::sort(partitionOrder.begin(), partitionOrder.end(), [&](int x, int y) {
        return colour[x] != colour[y] ? colour[x] < colour[y] : x < y;
    });
    // At the first position of a cell, cellLinks holds the cell's end, which is larger than the
    // position; elsewhere it points back to a smaller position. Cells {0, 1, 2} and {3} are stored
    // as 3, 0, 0, 4, and a cell has one member when its link minus its start is 1.
    cellLinks.assign(n + m, 0);
    int s = 0;
    for (int p = 0; p < n + m; ++p) {
        if (p > 0 && colour[partitionOrder[p]] != colour[partitionOrder[p - 1]]) {
            cellLinks[s] = p;
            s = p;
        }
        cellOfVertex[partitionOrder[p]] = s;
        if (p != s) cellLinks[p] = s;
    }
    if (n + m > 0) cellLinks[s] = n + m;
}

bool HgSymmetryDetection::isBinaryColumn(int col) const {
    return model->col_lower_[col] == 0.0 && model->col_upper_[col] == 1.0 && !model->integrality_.empty() &&
           model->integrality_[col] != HgVarType::kContinuous;
}

// ------------------------------------------------------------ refinement

void HgSymmetryDetection::queueCell(int c) {
    // Singleton cells cannot split and are left out. The flag keeps a cell from being queued
    // twice, and the reversed comparison makes the heap return the smallest cell start first.
    if (cellLinks[c] - c == 1 || cellQueued[c]) return;
    cellQueued[c] = 1;
    refineQueue.push_back(c);
    std::push_heap(refineQueue.begin(), refineQueue.end(), std::greater<int>());
}

// A hash is zeroed when its vertex is first touched, and the vertex is listed so that clearHashes
// resets only the flags that were used.
void HgSymmetryDetection::addHash(int v, int cell, int colour) {
    if (!hashSet[v]) {
        hashSet[v] = 1;
        vertexHash[v] = 0;
        hashedVertices.push_back(v);
    }
    addTermModM31(vertexHash[v], cell, static_cast<std::uint64_t>(static_cast<std::uint32_t>(colour)));
}

void HgSymmetryDetection::clearHashes() {
    for (int v : hashedVertices) hashSet[v] = 0;
    hashedVertices.clear();
}

// After splits are undone, a position may reach its cell start only through former starts, so the
// chain is followed until a link points forward. The positions passed are then linked directly to
// the start.
int HgSymmetryDetection::cellStartOf(int p) {
    if (cellLinks[p] > p) return p;
    int r = cellLinks[p];
    while (cellLinks[r] < r) {
        findScratch.push_back(r);
        r = cellLinks[r];
    }
    for (int q : findScratch) cellLinks[q] = r;
    findScratch.clear();
    cellLinks[p] = r;
    return r;
}

// Gives the vertex at position p the cell c and, when propagating, adds a term for c to its
// neighbours in cells that can still split. A vertex already in c changes nothing and returns
// false, which keeps its neighbours from being counted twice. The split at c must already be in
// cellLinks.
bool HgSymmetryDetection::moveVertexToCell(int p, int c, bool propagate) {
    int v = partitionOrder[p];
    if (cellOfVertex[v] == c) return false;
    cellOfVertex[v] = c;
    if (p != c) cellLinks[p] = c;
    if (propagate) {
        for (int k = adjacencyStart[v]; k < adjacencyLiveEnd[v]; ++k) {
            int w = adjacency[k].head;
            int s = cellOfVertex[w];
            if (cellLinks[s] - s != 1) {
                addHash(w, c, adjacency[k].colour);
                queueCell(s);
            }
        }
    }
    return true;
}

// Cuts the cell that starts at s into [s, p) and [p, e). The value x, made from positions, sizes
// and hashes, extends the path certificate. On refusal, false is returned and neither partition
// nor log has changed.
bool HgSymmetryDetection::splitCellAt(int s, int p) {
    int e = cellLinks[s];
    std::uint32_t hp = hashOfVertex(partitionOrder[p]);
    std::uint32_t hs = hashOfVertex(partitionOrder[s]);
    auto u = [](std::int64_t x) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)); };
    std::uint64_t sum = (u(p - s) + kC[5]) * (u(p) + kC[4]) + (u(e - p) + kC[3]) * (u(s) + kC[2]) +
                        (static_cast<std::uint64_t>(hp) + kC[0]) * (static_cast<std::uint64_t>(hs) + kC[1]);
    std::uint32_t x = static_cast<std::uint32_t>(sum >> 32);
    // firstLeafMatch and bestLeafMatch hold how many leading entries agree with the stored
    // certificates. Each grows only while its path has matched without a gap.
    if (!firstLeafCertificate.empty()) {
        int L = static_cast<int>(pathCertificate.size());
        if (firstLeafMatch == L && L < static_cast<int>(firstLeafCertificate.size()) && x == firstLeafCertificate[L])
            firstLeafMatch = L + 1;
        if (bestLeafMatch == L && L < static_cast<int>(bestLeafCertificate.size()) && x == bestLeafCertificate[L])
            bestLeafMatch = L + 1;
        // Once the path has left both certificates, it is refused if it is larger than the best
        // one at their first difference. With best (5, 9) and path (5), x = 11 is refused while x
        // = 7 goes on.
        if (firstLeafMatch <= L && bestLeafMatch <= L) {
            int b = bestLeafMatch;
            std::uint32_t d = b == L ? x : pathCertificate[b];
            if (b < static_cast<int>(bestLeafCertificate.size()) && d > bestLeafCertificate[b]) return false;
        }
    }
    cellLinks[p] = e;
    cellLinks[s] = p;
    // The log keeps the start of each new cell in order, which is what backtrackTo needs to merge
    // the cells again.
    splitLog.push_back(p);
    pathCertificate.push_back(x);
    return true;
}

// Gives each vertex the hash of all its neighbours and queues the cells, so that the first
// refinement starts from the whole graph.
void HgSymmetryDetection::seedVertexHashes() {
    for (int v = 0; v < numVertices; ++v) {
        int c = cellOfVertex[v];
        for (int k = adjacencyStart[v]; k < adjacencyStart[v + 1]; ++k) addHash(adjacency[k].head, c, adjacency[k].colour);
        queueCell(c);
    }
}

// Splits cells until the members of each cell can no longer be told apart by their hashes. A false
// result means that a split was refused; splits made before that stay in the log for backtrackTo
// to undo.
bool HgSymmetryDetection::refinePartition() {
    // Flags and hashes must be reset here too, or cells would look queued and old terms would leak
    // into the next refinement.
    auto fail = [&]() {
        for (int c : refineQueue) cellQueued[c] = 0;
        refineQueue.clear();
        clearHashes();
        return false;
    };
    while (!refineQueue.empty()) {
        std::pop_heap(refineQueue.begin(), refineQueue.end(), std::greater<int>());
        int s = refineQueue.back();
        refineQueue.pop_back();
        // Cleared before the split so that later changes can queue this cell again.
        cellQueued[s] = 0;
        int e = cellLinks[s];
        if (e - s == 1) continue;
        // Moves the vertices without a hash to the front; from lo on, all have one. The untouched
        // group keeps the cell's old start, so its neighbours need no update.
        int lo = s, hi = e - 1;
        while (lo <= hi) {
            if (!hashSet[partitionOrder[lo]]) {
                ++lo;
            } else if (hashSet[partitionOrder[hi]]) {
                --hi;
            } else {
                std::swap(partitionOrder[lo], partitionOrder[hi]);
                ++lo;
                --hi;
            }
        }
        int j = lo;
        if (j == e) continue;
        // Edges join only columns and rows, which never share a cell, so the moves below add
        // hashes to other cells and cannot disturb this sorted range.
        std::sort(partitionOrder.begin() + j, partitionOrder.begin() + e,
                  [&](int x, int y) { return vertexHash[x] < vertexHash[y]; });
        int cell = s;
        // If the whole cell has hashes, the first run of equal values keeps the start s, and
        // moving its members is a no-op.
        if (j > s) {
            if (!splitCellAt(s, j)) return fail();
            cell = j;
            moveVertexToCell(j, j, true);
        }
        std::uint32_t prev = vertexHash[partitionOrder[j]];
        // Each change of hash opens a new cell at k. Hashes 4, 4, 7 at positions 5, 6, 7 lead to a
        // split at 7.
        for (int k = j + 1; k < e; ++k) {
            std::uint32_t h = vertexHash[partitionOrder[k]];
            if (h != prev) {
                if (!splitCellAt(cell, k)) return fail();
                cell = k;
                prev = h;
            }
            moveVertexToCell(k, cell, true);
        }
    }
    clearHashes();
    return true;
}

// Removes vertices that are alone in their cell and so are fixed by each automorphism. Their arcs
// are kept with constant end labels, so that leaf comparisons still see them.
void HgSymmetryDetection::dropFixedVertices() {
    const int total = numVertices;
    auto singleton = [&](int v) {
        int s = cellOfVertex[v];
        return cellLinks[s] - s == 1;
    };
    for (int v = 0; v < total; ++v) {
        // Arcs to vertices in larger cells move to the front and make up the live range; arcs to
        // fixed vertices follow it.
        int lo = adjacencyStart[v], hi = adjacencyStart[v + 1] - 1;
        while (lo <= hi) {
            if (!singleton(adjacency[lo].head)) {
                ++lo;
            } else if (singleton(adjacency[hi].head)) {
                --hi;
            } else {
                std::swap(adjacency[lo], adjacency[hi]);
                ++lo;
                --hi;
            }
        }
        adjacencyLiveEnd[v] = lo;
    }
    // Labels count down from the top and stay above all remaining cell starts. With 10 vertices
    // and 3 fixed, the labels are 9, 8 and 7, while the cells lie in 0 to 6.
    std::vector<int> fixedLabel(total, -1);
    std::vector<int> kept;
    kept.reserve(total);
    int label = total - 1;
    for (int p = 0; p < total; ++p) {
        int v = partitionOrder[p];
        if (singleton(v))
            fixedLabel[v] = label--;
        else
            kept.push_back(v);
    }
    // From here on, the head of an arc past the live end is a label, no longer a vertex number.
    for (int v = 0; v < total; ++v)
        for (int k = adjacencyLiveEnd[v]; k < adjacencyStart[v + 1]; ++k) adjacency[k].head = fixedLabel[adjacency[k].head];
    int r = static_cast<int>(kept.size());
    if (r == total) {
        numActiveColumns = numColumns;
        return;
    }
    // renumber the cells over the compacted order
    std::vector<int> oldCell(r);
    // The old cells are saved first because the loops below overwrite cellOfVertex. A dropped cell
    // has one member, so the kept cells stay whole and in order.
    for (int q = 0; q < r; ++q) oldCell[q] = cellOfVertex[kept[q]];
    for (int v = 0; v < total; ++v)
        if (fixedLabel[v] >= 0) cellOfVertex[v] = fixedLabel[v];
    numVertices = r;
    partitionOrder = kept;
    cellLinks.assign(r, 0);
    cellQueued.assign(r, 0);
    refineQueue.clear();
    if (r == 0) {
        numActiveColumns = 0;
        return;
    }
    int s = 0;
    for (int q = 0; q < r; ++q) {
        if (q > 0 && oldCell[q] != oldCell[q - 1]) {
            cellLinks[s] = q;
            s = q;
        }
        cellOfVertex[kept[q]] = s;
        if (q != s) cellLinks[q] = s;
    }
    cellLinks[s] = r;
    // all columns precede all rows in the compacted order
    numActiveColumns = 0;
    for (int q = 0; q < r; ++q)
        if (partitionOrder[q] < numColumns) ++numActiveColumns;
}

// ------------------------------------------------------------ search

void HgSymmetryDetection::prepareSearch() {
    // Sorting puts the columns before the rows, so the first numActiveColumns slots belong to
    // columns. The generator tables are built on these slots.
    searchVertices.assign(partitionOrder.begin(), partitionOrder.begin() + numVertices);
    std::sort(searchVertices.begin(), searchVertices.end());
    vertexSlot.assign(numColumns + numRows, -1);
    for (int i = 0; i < numVertices; ++i) vertexSlot[searchVertices[i]] = i;
    groupOrbitParent.resize(numVertices);
    groupOrbitSize.assign(numVertices, 1);
    for (int i = 0; i < numVertices; ++i) groupOrbitParent[i] = i;
    automorphismRing.assign(64 * static_cast<std::size_t>(numVertices), 0);
    numStoredAutomorphisms = 0;
}

// Returns a slot, not a vertex. mergeOrbits makes the smaller slot the root, so a vertex
// represents its orbit exactly when the result is its own slot.
int HgSymmetryDetection::orbitRootOf(int v) {
    int i = vertexSlot[v];
    while (groupOrbitParent[i] != i) {
        findScratch.push_back(i);
        i = groupOrbitParent[i];
    }
    for (int q : findScratch) groupOrbitParent[q] = i;
    findScratch.clear();
    return i;
}

// Joins each vertex with its image. Only merges seen at column slots make the result true, so an
// automorphism that adds nothing for the columns is not kept as a generator.
bool HgSymmetryDetection::mergeOrbits(int t) {
    bool merged = false;
    const int* img = &automorphismRing[static_cast<std::size_t>(t) * numVertices];
    for (int i = 0; i < numVertices; ++i) {
        int c = searchVertices[i], d = img[i];
        if (c == d) continue;
        int a = orbitRootOf(c), b = orbitRootOf(d);
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        groupOrbitParent[b] = a;
        groupOrbitSize[a] += groupOrbitSize[b];
        if (i < numActiveColumns) merged = true;
    }
    return merged;
}

// Puts the position of the next vertex to try into candidates[0], or returns false when the node
// has none left. Vertices are tried in ascending order, so those up to lastChoice are done.
bool HgSymmetryDetection::chooseNextVertex() {
    Node& T = nodeStack.back();
    int s = T.targetCell, e = cellLinks[s];
    candidates.clear();
    if (T.lastChoice == -1) {
        int best = s;
        for (int p = s + 1; p < e; ++p)
            if (partitionOrder[p] < partitionOrder[best]) best = p;
        candidates.push_back(best);
        return true;
    }
    int N = static_cast<int>(nodeStack.size());
    // On the path shared with the first leaf, one vertex per known orbit is enough. After choice 2
    // in the cell {2, 5, 7}, with 7 in the orbit of 5, only 5 is offered.
    if (N <= firstLeafDepth) {
        for (int p = s; p < e; ++p) {
            int c = partitionOrder[p];
            if (c > T.lastChoice && orbitRootOf(c) == vertexSlot[c]) candidates.push_back(p);
        }
    } else {
        int stored = std::min(numStoredAutomorphisms, 64);
        for (int p = s; p < e; ++p) {
            int c = partitionOrder[p];
            if (c <= T.lastChoice) continue;
            bool excluded = false;
            // Off that path, a stored automorphism may exclude c only if it keeps the tested
            // earlier choices in place and sends c to a smaller vertex. The ring holds the latest
            // 64 at most.
            for (int t = 0; t < stored && !excluded; ++t) {
                const int* img = &automorphismRing[static_cast<std::size_t>(t) * numVertices];
                bool fixesPath = true;
                for (int k = firstLeafDepth; k <= N - 2 && fixesPath; ++k) {
                    int lc = nodeStack[k].lastChoice;
                    if (lc >= 0 && img[vertexSlot[lc]] != lc) fixesPath = false;
                }
                if (fixesPath && img[vertexSlot[c]] < c) excluded = true;
            }
            if (!excluded) candidates.push_back(p);
        }
    }
    if (candidates.empty()) return false;
    int best = 0;
    for (int i = 1; i < static_cast<int>(candidates.size()); ++i)
        if (partitionOrder[candidates[i]] < partitionOrder[candidates[best]]) best = i;
    candidates[0] = candidates[best];
    candidates.resize(1);
    return true;
}

// Records the sizes of the split log and the certificate, the state that backtrackTo restores. The
// two -1 values mean no target cell and no choice yet.
void HgSymmetryDetection::pushNode() {
    nodeStack.push_back(Node{static_cast<int>(splitLog.size()), static_cast<int>(pathCertificate.size()), -1, -1});
}

// Brings cellOfVertex back in line with cellLinks after the splits from log index n on were
// undone, then cuts the log. It must run before vertices are swapped, because it expects the
// members of an old cell to lie side by side.
void HgSymmetryDetection::relabelMergedCells(int n) {
    for (int i = static_cast<int>(splitLog.size()) - 1; i >= n; --i) {
        int p = splitLog[i];
        int b = cellStartOf(p);
        int end = cellLinks[b];
        for (int q = p; q < end && cellOfVertex[partitionOrder[q]] == p; ++q) {
            cellOfVertex[partitionOrder[q]] = b;
            if (q != b) cellLinks[q] = b;
        }
    }
    splitLog.resize(n);
}

// Individualizes the first candidate at the top node; false when the split
// is refused; `refined` tells whether the refinement went through.
bool HgSymmetryDetection::individualize(bool& refined) {
    Node& T = nodeStack.back();
    int q = candidates[0];
    int e = cellLinks[T.targetCell];
    // Placing the chosen vertex last lets the rest of the cell keep its start, so just one vertex
    // changes its cell.
    std::swap(partitionOrder[q], partitionOrder[e - 1]);
    T.lastChoice = partitionOrder[e - 1];
    refined = false;
    if (!splitCellAt(T.targetCell, e - 1)) return false;
    moveVertexToCell(e - 1, e - 1, true);
    refined = refinePartition();
    return true;
}

// Keeps the first depth nodes, undoes the later splits and tries the next vertex at the top node,
// popping nodes that have no more to offer. It ends with a fresh child node, or with an empty
// stack when the search is over.
void HgSymmetryDetection::backtrackTo(int depth) {
    nodeStack.resize(depth);
    if (depth == 0) return;
    int n = static_cast<int>(splitLog.size());
    for (;;) {
        Node& T = nodeStack.back();
        // Splits are undone from the newest back, so cellLinks[p] is still the end of the cell
        // being merged. For [0, 6) split at 4, link 0 goes from 4 back to 6 and link 4 becomes 0.
        for (int i = n - 1; i >= T.splitLogSize; --i) {
            int p = splitLog[i];
            int e = cellStartOf(p - 1);
            cellLinks[e] = cellLinks[p];
            cellLinks[p] = e;
        }
        n = T.splitLogSize;
        int N = static_cast<int>(nodeStack.size());
        // The stored leaves can share no more than the remaining path, so their depths and match
        // lengths shrink with it.
        firstLeafDepth = std::min(firstLeafDepth, N);
        bestLeafDepth = std::min(bestLeafDepth, N);
        firstLeafMatch = std::min(firstLeafMatch, T.certificateSize);
        bestLeafMatch = std::min(bestLeafMatch, T.certificateSize);
        pathCertificate.resize(T.certificateSize);
        bool accepted = false, refined = false;
        if (chooseNextVertex()) {
            // n tells how far the links are already restored, while the log is cut only here; this
            // keeps a split from being undone twice.
            relabelMergedCells(n);
            accepted = individualize(refined);
            if (accepted && refined) break;
            // The choice was made but refinement stopped early, so its partial splits are undone
            // and the same node tries its next vertex.
            if (accepted) {
                n = static_cast<int>(splitLog.size());
                continue;
            }
        }
        // no candidate or refused split: the node is exhausted
        relabelMergedCells(n);
        nodeStack.pop_back();
        if (nodeStack.empty()) return;
        n = static_cast<int>(splitLog.size());
    }
    pushNode();
}

// Describes a leaf by its edges, with vertices replaced by their cells. Every cell has one member
// at a leaf, so two leaves with the same set differ by an automorphism. Column arcs are enough,
// since each edge has one.
HgSymmetryDetection::ArcSet HgSymmetryDetection::collectLeafArcs() const {
    ArcSet set;
    for (int v = 0; v < numColumns; ++v) {
        std::uint32_t c = static_cast<std::uint32_t>(cellOfVertex[v]);
        for (int k = adjacencyStart[v]; k < adjacencyLiveEnd[v]; ++k)
            set.insert(ArcKey{static_cast<std::uint32_t>(adjacency[k].colour), c,
                              static_cast<std::uint32_t>(cellOfVertex[adjacency[k].head])});
        for (int k = adjacencyLiveEnd[v]; k < adjacencyStart[v + 1]; ++k)
            set.insert(ArcKey{static_cast<std::uint32_t>(adjacency[k].colour), c,
                              static_cast<std::uint32_t>(adjacency[k].head)});
    }
    return set;
}

// Equal certificates are only equal hashes, so each arc is checked against the set. failingCell is
// written only on a mismatch and names the column cell where it occurred.
bool HgSymmetryDetection::leafArcsMatch(const ArcSet& set, int& failingCell) const {
    for (int v = 0; v < numColumns; ++v) {
        std::uint32_t c = static_cast<std::uint32_t>(cellOfVertex[v]);
        for (int k = adjacencyStart[v]; k < adjacencyStart[v + 1]; ++k) {
            std::uint32_t other = k < adjacencyLiveEnd[v] ? static_cast<std::uint32_t>(cellOfVertex[adjacency[k].head])
                                                          : static_cast<std::uint32_t>(adjacency[k].head);
            if (!set.count(ArcKey{static_cast<std::uint32_t>(adjacency[k].colour), c, other})) {
                failingCell = static_cast<int>(c);
                return false;
            }
        }
    }
    return true;
}

void HgSymmetryDetection::storeAutomorphism(const std::vector<int>& R, HgSymmetryResult& result) {
    // The ring overwrites the oldest entry after 64 automorphisms; the generators in result are
    // separate copies and are not affected.
    int slot = numStoredAutomorphisms % 64;
    ++numStoredAutomorphisms;
    int* img = &automorphismRing[static_cast<std::size_t>(slot) * numVertices];
    // The vertex at position k of this leaf maps to the vertex at position k of R. Orders (4, 2)
    // and (2, 4) give the exchange of 2 and 4.
    for (int k = 0; k < numVertices; ++k) img[vertexSlot[partitionOrder[k]]] = R[k];
    if (mergeOrbits(slot)) {
        result.generatorImages.insert(result.generatorImages.end(), img, img + numActiveColumns);
        ++result.numKeptGenerators;
        if (generatorLimit > 0 && result.numKeptGenerators >= generatorLimit) stopSearch = true;
    }
}

void HgSymmetryDetection::run(HgSymmetryResult& result, const StopCheck& stop) {
    if (numActiveColumns == 0) return;
    prepareSearch();
    pathCertificate.clear();
    splitLog.clear();
    nodeStack.clear();
    pushNode();
    // Keeps the generator table to at most 64000000 entries; 1000 active columns allow 64000
    // generators.
    generatorLimit = 64000000 / numActiveColumns;
    stopSearch = false;
    leavesVisited = 0;
    while (!nodeStack.empty() && !stopSearch) {
        int N = static_cast<int>(nodeStack.size());
        // Refinement only splits cells, so those before the parent's target are still singletons
        // and the scan can start there.
        int start = N >= 2 ? nodeStack[N - 2].targetCell : 0;
        int i = std::max(start, 0);
        while (i < numVertices && cellLinks[i] - i <= 1) ++i;
        if (i < numVertices) {
            nodeStack.back().targetCell = i;
            chooseNextVertex();
            bool refined = false;
            bool accepted = individualize(refined);
            // A refused split sends the search back to the parent, while a refinement that stopped
            // halfway leaves this node to try its next vertex.
            if (!accepted)
                backtrackTo(N - 1);
            else if (!refined)
                backtrackTo(N);
            else
                pushNode();
            continue;
        }
        // a leaf
        ++leavesVisited;
        int L = static_cast<int>(pathCertificate.size());
        int depth;
        if (firstLeafOrder.empty()) {
            firstLeafOrder = partitionOrder;
            firstLeafCertificate = pathCertificate;
            bestLeafCertificate = pathCertificate;
            firstLeafArcs = collectLeafArcs();
            firstLeafDepth = bestLeafDepth = N;
            firstLeafMatch = bestLeafMatch = L;
            // After the first leaf, the search resumes at the deepest node that branched on a
            // binary column. If there is none, depth stays 0, the stack is emptied and no
            // generator is reported.
            depth = 0;
            for (int d = N - 1; d >= 1; --d) {
                int tc = nodeStack[d - 1].targetCell;
                if (tc >= 0 && tc < numActiveColumns && isBinaryColumn(partitionOrder[tc])) {
                    depth = d;
                    break;
                }
            }
        } else {
            int failingCell = -1;
            depth = N - 1;
            bool decided = false;
            if (firstLeafMatch == L) {
                // After a match, the search returns to the deepest node shared with that stored
                // leaf, since the rest of this branch would repeat what the automorphism already
                // maps.
                if (leafArcsMatch(firstLeafArcs, failingCell)) {
                    storeAutomorphism(firstLeafOrder, result);
                    depth = std::min(firstLeafDepth, N - 1);
                    decided = true;
                }
            } else if (bestLeafMatch != L) {
                // A path that differs from both certificates and was not refused replaces the best
                // leaf.
                bestLeafCertificate = pathCertificate;
                bestLeafArcs = collectLeafArcs();
                bestLeafOrder = partitionOrder;
                bestLeafDepth = N;
                bestLeafMatch = L;
                decided = true;
            }
            // The best certificate starts as a copy of the first one, but its order is empty until
            // a best leaf has been stored, hence the test.
            if (!decided && !bestLeafOrder.empty() && bestLeafMatch == L) {
                failingCell = -1;
                if (leafArcsMatch(bestLeafArcs, failingCell)) {
                    storeAutomorphism(bestLeafOrder, result);
                    depth = std::min(bestLeafDepth, N - 1);
                    decided = true;
                }
            }
            if (!decided) {
                // The path is larger than the best one from bestLeafMatch on, so the nodes created
                // after that point cannot lead to a better leaf and are dropped together.
                if (bestLeafMatch < L && pathCertificate[bestLeafMatch] > bestLeafCertificate[bestLeafMatch]) {
                    for (int k = std::max(firstLeafDepth - 1, 0); k < N; ++k)
                        if (nodeStack[k].certificateSize > bestLeafMatch) {
                            depth = std::min(depth, k);
                            break;
                        }
                } else if (failingCell != -1) {
                    // Goes back above the node that branched on the cell where the arcs failed to
                    // match.
                    for (int k = N - 1; k >= 0; --k)
                        if (nodeStack[k].targetCell == failingCell) {
                            depth = k;
                            break;
                        }
                }
            }
        }
        if (stopSearch) break;
        backtrackTo(depth);
        // The stop condition is checked once per leaf. The exception skips fillResult, so the
        // caller must discard the partial result.
        if (stop.hit()) throw Interrupted{};
    }
    fillResult(result);
}

// ------------------------------------------------------------ components

int HgSymmetryDetection::ComponentTable::find(int p) {
    while (componentSetParent[p] != p) {
        componentFindStack.push_back(p);
        p = componentSetParent[p];
    }
    for (int q : componentFindStack) componentSetParent[q] = p;
    componentFindStack.clear();
    return p;
}

// Puts columns into one component when a generator moves them together. A generator that swaps 1
// with 4 and 2 with 5 joins all four, although they form two orbits.
HgSymmetryDetection::ComponentTable HgSymmetryDetection::computeComponents(const HgSymmetryResult& result) {
    ComponentTable ct;
    const int A = numActiveColumns, G = result.numKeptGenerators;
    ct.componentSetSize.assign(A, 1);
    ct.componentSetParent.resize(A);
    for (int p = 0; p < A; ++p) ct.componentSetParent[p] = p;
    ct.firstMovedIndex.assign(G, -1);
    ct.movedCount.assign(G, 0);
    for (int g = 0; g < G; ++g) {
        const int* img = &result.generatorImages[static_cast<std::size_t>(g) * A];
        for (int p = 0; p < A; ++p) {
            int x = img[p];
            if (x == searchVertices[p]) continue;
            int q = vertexSlot[x];
            ++ct.movedCount[g];
            if (ct.firstMovedIndex[g] == -1) {
                ct.firstMovedIndex[g] = q;
            } else {
                int a = ct.find(ct.firstMovedIndex[g]), b = ct.find(q);
                if (a != b) {
                    if (ct.componentSetSize[a] > ct.componentSetSize[b]) {
                        ct.componentSetParent[b] = a;
                        ct.componentSetSize[a] += ct.componentSetSize[b];
                    } else {
                        ct.componentSetParent[a] = b;
                        ct.componentSetSize[b] += ct.componentSetSize[a];
                    }
                }
            }
        }
    }
    ct.componentColumns.assign(searchVertices.begin(), searchVertices.begin() + A);
    std::vector<int> root(A), big(A);
    for (int p = 0; p < A; ++p) {
        root[p] = ct.find(p);
        big[p] = ct.componentSetSize[root[p]] > 1;
    }
    // Components with more than one column come first, grouped by root; unmoved columns end up at
    // the back, where the loop below stops.
    std::sort(ct.componentColumns.begin(), ct.componentColumns.end(), [&](int x, int y) {
        int px = vertexSlot[x], py = vertexSlot[y];
        if (big[px] != big[py]) return big[px] > big[py];
        if (!big[px]) return false;
        return root[px] < root[py];
    });
    int pos = 0, prevRoot = -1;
    for (; pos < A; ++pos) {
        int p = vertexSlot[ct.componentColumns[pos]];
        if (!big[p]) break;
        if (root[p] != prevRoot) {
            ct.componentStarts.push_back(pos);
            prevRoot = root[p];
        }
    }
    ct.componentStarts.push_back(pos);
    for (int g = 0; g < G; ++g)
        if (ct.firstMovedIndex[g] != -1) ct.componentGenerators.push_back(g);
    // Generators follow the same root order as the columns, so index i means the same component in
    // both start lists. Within a component, those that move fewer columns come first.
    std::sort(ct.componentGenerators.begin(), ct.componentGenerators.end(), [&](int x, int y) {
        int rx = root[ct.firstMovedIndex[x]], ry = root[ct.firstMovedIndex[y]];
        if (rx != ry) return rx < ry;
        return ct.movedCount[x] < ct.movedCount[y];
    });
    prevRoot = -1;
    for (int i = 0; i < static_cast<int>(ct.componentGenerators.size()); ++i) {
        int r = root[ct.firstMovedIndex[ct.componentGenerators[i]]];
        if (r != prevRoot) {
            ct.componentGeneratorStarts.push_back(i);
            prevRoot = r;
        }
    }
    ct.componentGeneratorStarts.push_back(static_cast<int>(ct.componentGenerators.size()));
    return ct;
}

// Tests whether the generators of component i swap whole columns of a matrix of binary variables,
// linked so that every matrix column is reached. The result record is changed only after all
// checks have passed, so false leaves it as it was.
bool HgSymmetryDetection::detectFullOrbitope(ComponentTable& ct, int i, HgSymmetryResult& result) {
    const int A = numActiveColumns;
    int s0 = ct.componentStarts[i], s1 = ct.componentStarts[i + 1];
    int S = s1 - s0;
    if (S <= 1) return false;
    for (int k = s0; k < s1; ++k)
        if (!isBinaryColumn(ct.componentColumns[k])) return false;
    int g0i = ct.componentGeneratorStarts[i], g1i = ct.componentGeneratorStarts[i + 1];
    int nG = g1i - g0i;
    if (nG <= 0) return false;
    int g0 = ct.componentGenerators[g0i];
    int k = ct.movedCount[g0];
    if (k % 2 != 0) return false;
    for (int g = g0i; g < g1i; ++g)
        if (ct.movedCount[ct.componentGenerators[g]] != k) return false;
    // Swapping two matrix columns moves two entries per row, and joining all columns takes one
    // generator fewer than there are columns. With 6 variables and 2 generators moving 4 each,
    // there are 2 rows and 3 columns.
    int rows = k / 2;
    if (rows == 0) return false;
    int cols = S / rows;
    if (rows * cols != S || cols != nG + 1) return false;
    auto image = [&](int g, int col) { return result.generatorImages[static_cast<std::size_t>(g) * A + vertexSlot[col]]; };
    HgOrbitope orb;
    orb.columnCount = cols;
    orb.rowCount = rows;
    orb.entries.assign(static_cast<std::size_t>(rows) * cols, -1);
    std::unordered_set<int> placed;
    int r = 0;
    const int* img0 = &result.generatorImages[static_cast<std::size_t>(g0) * A];
    for (int p = 0; p < A; ++p) {
        int x = img0[p];
        int q = vertexSlot[x];
        // Each swapped pair is taken once, from its smaller slot. The first generator fills matrix
        // columns 0 and 1, with entries stored column by column.
        if (p < q) {
            if (r == rows) return false;
            if (image(g0, x) != searchVertices[p]) return false;
            orb.entries[r] = searchVertices[p];
            orb.entries[rows + r] = x;
            if (!placed.insert(searchVertices[p]).second) return false;
            if (!placed.insert(x).second) return false;
            ++r;
        }
    }
    if (r != rows) return false;
    int m = 2;
    bool frontUsed = false;
    while (m < cols) {
        if (static_cast<int>(placed.size()) != rows * m) return false;
        int F = m - 1;
        int h = -1;
        // Looks for a generator that takes the first entry of matrix column Fcol to a variable not
        // yet placed. Generators already used lead only to placed variables and are passed over.
        auto findGen = [&](int Fcol) {
            int v = orb.entries[static_cast<std::size_t>(Fcol) * rows];
            for (int g = g0i + 1; g < g1i; ++g) {
                int gen = ct.componentGenerators[g];
                int x = image(gen, v);
                if (x != v && !placed.count(x)) return gen;
            }
            return -1;
        };
        h = findGen(F);
        if (h == -1) {
            // The chain grows from the column added last. When it ends there, it may turn once to
            // column 0 and go on from that side; a second dead end means another structure.
            if (frontUsed) return false;
            frontUsed = true;
            F = 0;
            h = findGen(F);
            if (h == -1) return false;
        }
        // The generator must swap each entry with a new one and back. An entry it leaves alone
        // gives x equal to src, which is already placed, so the insertion fails.
        for (int rr = 0; rr < rows; ++rr) {
            int src = orb.entries[static_cast<std::size_t>(F) * rows + rr];
            int x = image(h, src);
            if (image(h, x) != src) return false;
            orb.entries[static_cast<std::size_t>(m) * rows + rr] = x;
            if (!placed.insert(x).second) return false;
        }
        ++m;
    }
    if (static_cast<int>(placed.size()) != S) return false;
    int idx = static_cast<int>(result.orbitopes.size());
    for (int e : orb.entries) result.orbitopeOfColumn.emplace(e, idx);
    result.orbitopes.push_back(std::move(orb));
    return true;
}

// Turns the search state into the final record. It moves members of the detection object into the
// result, so the object cannot be used for another search.
void HgSymmetryDetection::fillResult(HgSymmetryResult& result) {
    result.numFoundGenerators = result.numKeptGenerators;
    if (result.numFoundGenerators == 0) return;
    // Cuts off the row slots, because this array later becomes positionOfColumn, which is indexed
    // by column.
    vertexSlot.resize(numColumns);
    ComponentTable ct = computeComponents(result);
    for (int i = 0; i + 1 < static_cast<int>(ct.componentStarts.size()); ++i)
        if (ct.componentStarts[i + 1] - ct.componentStarts[i] > 1) detectFullOrbitope(ct, i, result);
    const int A = numActiveColumns;
    std::unordered_set<int> dropped;
    // An orbitope covers its whole component, so generators that touch its columns act nowhere
    // else and are left to orbitope fixing.
    for (int g = 0; g < result.numKeptGenerators; ++g) {
        const int* img = &result.generatorImages[static_cast<std::size_t>(g) * A];
        for (int p = 0; p < A; ++p)
            if (img[p] != searchVertices[p] && result.orbitopeOfColumn.count(img[p])) {
                dropped.insert(g);
                break;
            }
    }
    int droppedCols = 0;
    for (int p = 0; p < A; ++p) {
        int v = searchVertices[p];
        int rt = p;
        while (groupOrbitParent[rt] != rt) rt = groupOrbitParent[rt];
        // Columns that no generator moves and columns of an orbitope lose their slot; -1 in
        // searchVertices marks them for the packing below.
        if (groupOrbitSize[rt] == 1 || result.orbitopeOfColumn.count(v)) {
            vertexSlot[v] = -1;
            searchVertices[p] = -1;
            ++droppedCols;
        }
    }
    int G = result.numKeptGenerators;
    if (droppedCols > 0 || !dropped.empty()) {
        // Packs the table in place. The write index never passes the read position, and the -1
        // marks must still be in place, so searchVertices is packed afterwards. With A = 5 and 2
        // dropped columns, each kept generator shrinks from 5 entries to 3.
        std::size_t w = 0;
        int kept = 0;
        for (int g = 0; g < G; ++g) {
            if (dropped.count(g)) continue;
            std::size_t base = static_cast<std::size_t>(g) * A;
            for (int p = 0; p < A; ++p)
                if (searchVertices[p] != -1) result.generatorImages[w++] = result.generatorImages[base + p];
            ++kept;
        }
        result.numKeptGenerators = kept;
        int q = 0;
        for (int p = 0; p < A; ++p)
            if (searchVertices[p] != -1) {
                searchVertices[q] = searchVertices[p];
                vertexSlot[searchVertices[q]] = q;
                ++q;
            }
        numActiveColumns = A - droppedCols;
    }
    searchVertices.resize(numActiveColumns);
    result.movedColumns = std::move(searchVertices);
    result.positionOfColumn = std::move(vertexSlot);
    result.generatorImages.resize(static_cast<std::size_t>(numActiveColumns) * result.numKeptGenerators);
}

// Returns false only when the stop condition ended the search, and result is then empty. A model
// without integrality data is finished at once with no symmetries. seconds may be null.
bool hgDetectSymmetries(const HgLp& model, double tolerance, HgSymmetryResult& result,
                        const HgSymmetryDetection::StopCheck& stop, double* seconds) {
    auto t0 = std::chrono::steady_clock::now();
    result.clear();
    result.numFoundGenerators = 0;
    bool finished = true;
    // A model without rows or nonzeros is a graph without edges: its columns
    // are told apart by their colours alone.
    if (model.num_col_ > 0 && !model.integrality_.empty()) {
        auto det = std::make_unique<HgSymmetryDetection>();
        det->buildModelGraph(model, tolerance);
        det->seedVertexHashes();
        // No leaf is stored yet, so splitCellAt cannot refuse and the return value needs no check.
        det->refinePartition();
        det->dropFixedVertices();
        if (det->numActiveColumns > 0) {
            // The search writes to a local record, so an interruption cannot leave half a result
            // with the caller.
            HgSymmetryResult local;
            try {
                det->run(local, stop);
                result = std::move(local);
            } catch (const HgSymmetryDetection::Interrupted&) {
                finished = false;
            }
        }
    }
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return finished;
}

// ------------------------------------------------------------ result record

void HgSymmetryResult::clear() {
    // Leaves numFoundGenerators alone; hgDetectSymmetries sets it to zero itself.
    movedColumns.clear();
    generatorImages.clear();
    orbitParent.clear();
    classSize.clear();
    positionOfColumn.clear();
    findStack.clear();
    orbitopeOfColumn.clear();
    orbitopes.clear();
    numKeptGenerators = 0;
}

// Returns the position of the orbit's root, not a column, or -1 for a column without a position.
// Valid only after stabilizerOrbitsAt has filled orbitParent; longer paths are shortened on the
// way.
int HgSymmetryResult::findOrbit(int column) {
    int p = positionOfColumn[column];
    if (p == -1) return -1;
    int r = orbitParent[p];
    if (orbitParent[r] == r) return r;
    do {
        findStack.push_back(p);
        p = r;
        r = orbitParent[r];
    } while (orbitParent[r] != r);
    while (!findStack.empty()) {
        orbitParent[findStack.back()] = r;
        findStack.pop_back();
    }
    return r;
}
