// Dominated columns (MIP presolve): one column at least as good as another
// in the objective and in every row fixes a column at a bound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
int signatureBit(int row) {
    const std::uint64_t r = static_cast<std::uint64_t>(static_cast<std::uint32_t>(row));
    return static_cast<int>((r * 0x8a183895eeac1536ull + 0x1da24fc66dd63e32ull) >> 59);
}

// The first position from p on whose signature words (lower[q], upper[q])
// pass the test of a column with the words (a, b), in either direction; n
// when there is none. A scan of a long row rejects almost every entry, so
// the words lie in two flat arrays and are tested a block at a time.
template <int kBlock>
inline std::size_t firstSignatureMatchBody(const std::uint32_t* lower, const std::uint32_t* upper, std::size_t p,
                                           std::size_t n, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t na = ~a;
    for (; p + kBlock <= n; p += kBlock) {
        std::uint32_t any = 0;
        for (int t = 0; t < kBlock; ++t) {
            const std::uint32_t lo = lower[p + t], up = upper[p + t];
            const std::uint32_t plus = (lo & na) | (b & ~up), minus = (up & na) | (b & ~lo);
            any |= static_cast<std::uint32_t>(plus == 0) | static_cast<std::uint32_t>(minus == 0);
        }
        if (any) break;
    }
    for (; p < n; ++p) {
        const std::uint32_t lo = lower[p], up = upper[p];
        if (((lo & na) | (b & ~up)) == 0 || ((up & na) | (b & ~lo)) == 0) break;
    }
    return p;
}
__attribute__((target("avx2"))) std::size_t firstSignatureMatchAvx2(const std::uint32_t* lower,
                                                                    const std::uint32_t* upper, std::size_t p,
                                                                    std::size_t n, std::uint32_t a, std::uint32_t b) {
    const __m256i na = _mm256_set1_epi32(static_cast<int>(~a)), vb = _mm256_set1_epi32(static_cast<int>(b));
    const __m256i zero = _mm256_setzero_si256();
    for (; p + 8 <= n; p += 8) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + p));
        const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + p));
        // (lo & ~a) | (b & ~up) and (up & ~a) | (b & ~lo)
        const __m256i plus = _mm256_or_si256(_mm256_and_si256(lo, na), _mm256_andnot_si256(up, vb));
        const __m256i minus = _mm256_or_si256(_mm256_and_si256(up, na), _mm256_andnot_si256(lo, vb));
        const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi32(plus, zero), _mm256_cmpeq_epi32(minus, zero));
        if (!_mm256_testz_si256(hit, hit)) break;
    }
    return firstSignatureMatchBody<8>(lower, upper, p, n, a, b);
}
std::size_t firstSignatureMatch(const std::uint32_t* lower, const std::uint32_t* upper, std::size_t p, std::size_t n,
                                std::uint32_t a, std::uint32_t b) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return firstSignatureMatchAvx2(lower, upper, p, n, a, b);
    return firstSignatureMatchBody<8>(lower, upper, p, n, a, b);
}
}  // namespace

HPresolve::Result HPresolve::dominatedColumns(HgPostsolveStack& ps) {
    HgLp& lp = *model;
    const double tol = options->small_matrix_value;
    const int nc = lp.num_col_;
    std::vector<std::uint32_t> lowerSig(nc, 0), upperSig(nc, 0);
    const int nslots = static_cast<int>(entryValue.size());
    for (int s = 0; s < nslots; ++s) {
        const double a = entryValue[s];
        if (a == 0) continue;
        const int r = entryRow[s], c = entryCol[s];
        const std::uint32_t bit = 1u << signatureBit(r);
        const bool lo = lp.row_lower_[r] != -kInf, up = lp.row_upper_[r] != kInf;
        if (a > 0) {
            if (lo) lowerSig[c] |= bit;
            if (up) upperSig[c] |= bit;
        } else {
            if (up) lowerSig[c] |= bit;
            if (lo) upperSig[c] |= bit;
        }
    }
    auto sigA = [&](int x, int s) { return s == -1 ? upperSig[x] : lowerSig[x]; };
    auto sigB = [&](int x, int s) { return s == -1 ? lowerSig[x] : upperSig[x]; };
    // Whether sj x_j may dominate x_k or -x_k by the signature test alone,
    // read from a packed row entry of k: false rules out both candidates.
    auto signatureAllows = [&](int j, int sj, const auto& e) {
        const std::uint32_t aj = sigA(j, sj), bj = sigB(j, sj);
        const bool plus = (e.lowerSig & ~aj) == 0 && (bj & ~e.upperSig) == 0;
        const bool minus = (e.upperSig & ~aj) == 0 && (bj & ~e.lowerSig) == 0;
        return plus || minus;
    };
    auto coefIn = [&](int row, int col) {
        const int pos = locateEntry(row, col);
        return pos == -1 ? 0.0 : entryValue[pos];
    };
    auto rowTest = [&](int i, double aj, double ak) {
        const bool both = lp.row_lower_[i] != -kInf && lp.row_upper_[i] != kInf;
        if (both) return std::fabs(aj - ak) <= tol;
        if (lp.row_upper_[i] == kInf) {
            aj = -aj;
            ak = -ak;
        }
        return aj <= ak + tol;
    };
    // sj x_j dominates sk x_k
    auto dominates = [&](int j, int sj, int k, int sk) {
        if (isInteger(j) && !isInteger(k)) return false;
        if ((sigA(k, sk) & ~sigA(j, sj)) != 0 || (sigB(j, sj) & ~sigB(k, sk)) != 0) return false;
        if (sj * lp.col_cost_[j] > sk * lp.col_cost_[k] + tol) return false;
        // The column lists are only read here: walked in place.
        for (int s = colFirst[j]; s != -1; s = colNextEntry[s])
            if (!rowTest(entryRow[s], sj * entryValue[s], sk * coefIn(entryRow[s], k))) return false;
        for (int s = colFirst[k]; s != -1; s = colNextEntry[s]) {
            if (locateEntry(entryRow[s], j) != -1) continue;
            if (!rowTest(entryRow[s], 0.0, sk * entryValue[s])) return false;
        }
        return true;
    };
    // Clique queries for binary columns (none without the MIP's table).
    HgPresolveMipLink* link = mipsolver ? mipsolver->link : nullptr;
    auto isBinaryCol = [&](int col) {
        return isInteger(col) && lp.col_lower_[col] == 0 && lp.col_upper_[col] == 1;
    };
    auto inClique = [&](int col, int val) { return link && link->literalCliqueCount(col, val) > 0; };
    auto shareClique = [&](int colA, int valA, int colB, int valB) {
        return link && isBinaryCol(colA) && isBinaryCol(colB) && link->literalsShareClique(colA, valA, colB, valB);
    };
    auto kUpperImplied = [&](int k) {
        return lp.col_upper_[k] == kInf || impliedColUpper[k] <= lp.col_upper_[k] + primalFeasTol;
    };
    auto kLowerImplied = [&](int k) {
        return lp.col_lower_[k] == -kInf || impliedColLower[k] >= lp.col_lower_[k] - primalFeasTol;
    };
    int numFixed = 0;
    // The entries of each row walked so far, packed as (slot, column,
    // value) in ascending columns (a long row would otherwise be walked once
    // per column, with scattered loads per entry). The row's entry stamp
    // tells whether the copy is still the row: while it holds, the row
    // differs from the copy only by entries of columns removed since, which
    // are dropped from the copy before it is walked again. Within a scan,
    // once a fixing happened, each entry is checked against the matrix again.
    // The entry also carries its column's two signature words (fixed for
    // the whole pass), so that a scan rejects most candidates from the
    // packed copy alone, without a load from the column arrays.
    struct RowEntry {
        int slot;
        int col;
        double value;
        std::uint32_t lowerSig;
        std::uint32_t upperSig;
    };
    std::vector<std::vector<RowEntry>> rowEntries(lp.num_row_);
    std::vector<std::uint8_t> rowEntriesRead(lp.num_row_, 0);
    std::vector<std::uint64_t> rowEntriesStamp(lp.num_row_, 0);
    // the packed entries' signature words once more, as two flat arrays per
    // row, for the signature scans (nextSignatureCandidate)
    std::vector<std::vector<std::uint32_t>> rowLowerSigs(lp.num_row_), rowUpperSigs(lp.num_row_);
    // A column this pass fixes leaves its entries in the packed copies as
    // tombstones (slot -1, in place): the copy then needs no walk to find
    // them. rowKnownLive counts a copy's entries that are no tombstone; while
    // it equals the row's length and the stamp holds, the tombstones are
    // exactly the entries that left the row, and the copy minus them is what
    // a fresh read would give. A copy that lost entries some other way
    // (columns removed by the reductions a fixing sets off) is walked.
    std::vector<int> rowKnownLive(lp.num_row_, 0);
    auto rebuildSignatures = [&](int row) {
        const std::vector<RowEntry>& entries = rowEntries[row];
        std::vector<std::uint32_t>& lo = rowLowerSigs[row];
        std::vector<std::uint32_t>& up = rowUpperSigs[row];
        lo.resize(entries.size());
        up.resize(entries.size());
        for (std::size_t q = 0; q < entries.size(); ++q) {
            lo[q] = entries[q].lowerSig;
            up[q] = entries[q].upperSig;
        }
        rowKnownLive[row] = static_cast<int>(entries.size());
    };
    auto loadRow = [&](int row) -> const std::vector<RowEntry>& {
        std::vector<RowEntry>& entries = rowEntries[row];
        const int len = rowLength[row];
        const bool current = rowEntriesRead[row] && rowEntriesStamp[row] == rowEntryStamp[row];
        if (current && rowKnownLive[row] == len) {
            // Once the tombstones outnumber the live entries they are dropped,
            // so that a scan walks at most twice the row.
            if (entries.size() - static_cast<std::size_t>(len) > static_cast<std::size_t>(len)) {
                entries.erase(std::remove_if(entries.begin(), entries.end(),
                                             [](const RowEntry& e) { return e.slot < 0; }),
                              entries.end());
                rebuildSignatures(row);
            }
            return entries;
        }
        bool changed = false;
        if (current && static_cast<int>(entries.size()) != len) {
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&](const RowEntry& e) { return colRemoved[e.col] != 0; }),
                          entries.end());
            changed = true;
        }
        if (!current || static_cast<int>(entries.size()) != len) {
            storeRow(row);
            entries.clear();
            for (int sl : storedRowSlots) {
                const int c = entryCol[sl];
                entries.push_back({sl, c, entryValue[sl], lowerSig[c], upperSig[c]});
            }
            rowEntriesRead[row] = 1;
            rowEntriesStamp[row] = rowEntryStamp[row];
            changed = true;
        }
        if (changed) rebuildSignatures(row);
        return entries;
    };
    // Before this pass fixes col: its entries in the copies that still hold
    // become tombstones (the copies are sorted by column). The scans have
    // passed the position of a column they fix, so no scan meets its own
    // tombstone ahead of it.
    auto buryInCopies = [&](int col) {
        for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
            const int r = entryRow[s];
            if (!rowEntriesRead[r] || rowEntriesStamp[r] != rowEntryStamp[r]) continue;
            std::vector<RowEntry>& entries = rowEntries[r];
            const auto it = std::lower_bound(entries.begin(), entries.end(), col,
                                             [](const RowEntry& e, int c) { return e.col < c; });
            if (it == entries.end() || it->col != col || it->slot < 0) continue;
            it->slot = -1;
            --rowKnownLive[r];
        }
    };
    // The live entry (column k, value a) of a packed row entry; false when
    // a change of the row since it was read removed or moved it. While the
    // row's stamp holds, an entry that left the row belongs to a removed
    // column, which the scans skip: the packed copy answers.
    auto liveEntry = [&](const RowEntry& e, int row, std::uint64_t stampAtLoad, int& k, double& a) {
        if (rowEntryStamp[row] == stampAtLoad) {
            k = e.col;
            a = e.value;
            return a != 0;
        }
        if (e.slot < 0) return false;  // a tombstone: the entry had left the row when it was read
        a = entryValue[e.slot];
        if (a == 0 || entryRow[e.slot] != row) return false;
        k = entryCol[e.slot];
        return true;
    };
    // The first entry from position p on that the signature test does not
    // rule out for sj x_j (the end when there is none): nothing that a scan
    // does for the entries in between changes the matrix, so a run of them
    // is passed over in one tight loop.
    auto nextSignatureCandidate = [&](int row, std::size_t p, int j, int sj) {
        const std::vector<std::uint32_t>& lo = rowLowerSigs[row];
        return firstSignatureMatch(lo.data(), rowUpperSigs[row].data(), p, lo.size(), sigA(j, sj), sigB(j, sj));
    };
    // The two scans that fix j itself can only use a column k whose bound
    // in the direction it moves is implied (or infinite): per row, its
    // entries of such columns, in row order, kept while neither the row nor
    // any column bound changed. Nothing changes during such a scan until
    // its first success, so its entries are the row's own as read.
    std::vector<std::vector<RowEntry>> boundCandidates(lp.num_row_);
    std::vector<std::uint8_t> candidatesKept(lp.num_row_, 0);
    std::vector<std::uint64_t> candidatesRowStamp(lp.num_row_, 0), candidatesBoundStamp(lp.num_row_, 0);
    // true when test(k, a) holds for an entry of the row (k != j), at the first such entry
    auto selfFixFound = [&](int row, int j, int sj, auto&& test) {
        const std::vector<RowEntry>& entries = loadRow(row);
        const bool kept = candidatesKept[row] && candidatesRowStamp[row] == rowEntryStamp[row] &&
                          candidatesBoundStamp[row] == colBoundStamp;
        std::vector<RowEntry>& candidates = boundCandidates[row];
        if (!kept) {
            candidates.clear();
            candidatesKept[row] = 0;
        }
        for (const RowEntry& e : kept ? candidates : entries) {
            const int k = e.col;
            if (e.value == 0 || colRemoved[k]) continue;
            if (!kept && (kUpperImplied(k) || kLowerImplied(k))) candidates.push_back(e);
            if (k == j || !signatureAllows(j, sj, e)) continue;
            if (test(k, e.value)) return true;
        }
        if (!kept) {
            candidatesKept[row] = 1;
            candidatesRowStamp[row] = rowEntryStamp[row];
            candidatesBoundStamp[row] = colBoundStamp;
        }
        return false;
    };
    for (int j = 0; j < nc; ++j) {
        if (colRemoved[j]) continue;
        bool upperImplied = lp.col_upper_[j] == kInf || impliedColUpper[j] <= lp.col_upper_[j] + primalFeasTol;
        bool lowerImplied = lp.col_lower_[j] == -kInf || impliedColLower[j] >= lp.col_lower_[j] - primalFeasTol;
        const bool isBinary = isInteger(j) && lp.col_lower_[j] == 0 && lp.col_upper_[j] == 1;
        if (!isBinary && !upperImplied && !lowerImplied) continue;
        const int fixedBefore = numFixed;
        const bool checkPlus = upperImplied || isBinary, checkMinus = lowerImplied || isBinary;
        int bestPlusRow = -1, bestMinusRow = -1;
        double bestPlusScale = 0, bestMinusScale = 0, bestPlusValue = 0, bestMinusValue = 0;
        double S = -kInf, R = kInf;
        for (int s = colFirst[j]; s != -1; s = colNextEntry[s]) {
            const int i = entryRow[s];
            const double a = entryValue[s];
            const double scale = lp.row_upper_[i] != kInf ? 1.0 : -1.0;
            if (isBinary) {
                const double cost = lp.col_cost_[j];
                if (lp.row_upper_[i] != kInf) {
                    const double q = (lp.row_upper_[i] - rowActivity.residualMaxActivity(i, j, a)) / a;
                    if (cost >= 0 && a < 0)
                        S = std::max(S, q);
                    else if (cost <= 0 && a > 0)
                        R = std::min(R, q);
                }
                if (lp.row_lower_[i] != -kInf) {
                    const double q = (lp.row_lower_[i] - rowActivity.residualMinActivity(i, j, a)) / a;
                    if (cost >= 0 && a > 0)
                        S = std::max(S, q);
                    else if (cost <= 0 && a < 0)
                        R = std::min(R, q);
                }
            }
            const double v = scale * a;
            if (checkPlus && v > 0 && (bestPlusRow == -1 || rowLength[i] < rowLength[bestPlusRow])) {
                bestPlusRow = i;
                bestPlusScale = scale;
                bestPlusValue = v;
            }
            if (checkMinus && v < 0 && (bestMinusRow == -1 || rowLength[i] < rowLength[bestMinusRow])) {
                bestMinusRow = i;
                bestMinusScale = scale;
                bestMinusValue = v;
            }
        }
        const double w = bestPlusValue, u = -bestMinusValue;
        auto afterFix = [&](bool infinite) -> Result {
            ++numFixed;
            if (infinite) {
                presolveStatus = HgPresolveStatus::kUnboundedOrInfeasible;
                return Result::kDualInfeasible;
            }
            for (std::size_t q = 0; q < singletonRowQueue.size(); ++q) {
                const int row = singletonRowQueue[q];
                if (rowRemoved[row] || rowLength[row] > 1) continue;
                const Result r = logged(rowPresolve(ps, row), "rowPresolve(postsolve_stack, row)");
                if (r != Result::kOk) return logged(r, "removeRowSingletons(postsolve_stack)");
            }
            singletonRowQueue.clear();
            return Result::kOk;
        };
        auto bothFinite = [&](int row) { return lp.row_lower_[row] != -kInf && lp.row_upper_[row] != kInf; };
        bool jDone = false;
        if (isBinary) {
            if (lp.col_cost_[j] >= 0 && S <= primalFeasTol + 1) upperImplied = true;
            if (!lowerImplied && bestMinusRow != -1) {
                const bool bf = bothFinite(bestMinusRow);
                // j drops to its lower bound and k moves instead: k must be free to move that way
                const bool found = selfFixFound(bestMinusRow, j, -1, [&](int k, double a) {
                    const double c = bestMinusScale * a;
                    return (tol - c >= u && (!bf || u >= -c - tol) && kUpperImplied(k) && dominates(j, -1, k, -1)) ||
                           (tol + c >= u && (!bf || u >= c - tol) && kLowerImplied(k) && dominates(j, -1, k, 1));
                });
                if (found) {
                    buryInCopies(j);
                    const Result r = afterFix(fixColAtLower(ps, j));
                    if (r != Result::kOk) return r;
                }
                jDone = colRemoved[j];
            }
            if (!jDone && lp.col_cost_[j] <= 0 && R >= -primalFeasTol) lowerImplied = true;
            if (!jDone && !upperImplied && bestPlusRow != -1) {
                const bool bf = bothFinite(bestPlusRow);
                const bool found = selfFixFound(bestPlusRow, j, 1, [&](int k, double a) {
                    const double c = bestPlusScale * a;
                    return (w <= c + tol && (!bf || w >= c - tol) && kLowerImplied(k) && dominates(j, 1, k, 1)) ||
                           (w <= tol - c && (!bf || w >= -c - tol) && kUpperImplied(k) && dominates(j, 1, k, -1));
                });
                if (found) {
                    buryInCopies(j);
                    const Result r = afterFix(fixColAtUpper(ps, j));
                    if (r != Result::kOk) return r;
                }
                jDone = colRemoved[j];
            }
            // a row is kept for the scan below only where the bound is
            // implied or the literal lies in a clique
            if (!jDone) {
                if (!upperImplied && !inClique(j, 1)) bestPlusRow = -1;
                if (!lowerImplied && !inClique(j, 0)) bestMinusRow = -1;
            }
        }
        if (!jDone && bestPlusRow != -1 && !colRemoved[j]) {
            const std::vector<RowEntry>& entries = loadRow(bestPlusRow);
            const std::uint64_t stampAtLoad = rowEntryStamp[bestPlusRow];
            const bool bf = bothFinite(bestPlusRow);
            for (std::size_t p = 0; p < entries.size();) {
                if (colRemoved[j]) break;
                // (a candidate skipped here would fail its domination test,
                // but the clique query before that test counts as work of
                // the clique table: it is asked as before)
                if (rowEntryStamp[bestPlusRow] == stampAtLoad && (upperImplied || !link || !isBinaryCol(j))) {
                    p = nextSignatureCandidate(bestPlusRow, p, j, 1);
                    if (p == entries.size()) break;
                }
                const RowEntry& e = entries[p++];
                int k;
                double a;
                if (!liveEntry(e, bestPlusRow, stampAtLoad, k, a)) continue;
                if (k == j || colRemoved[k]) continue;
                const double c = bestPlusScale * a;
                if (lp.col_lower_[k] != -kInf && (upperImplied || shareClique(j, 1, k, 1)) && w <= c + tol &&
                    (!bf || w >= c - tol) && dominates(j, 1, k, 1)) {
                    buryInCopies(k);
                    const Result r = afterFix(fixColAtLower(ps, k));
                    if (r != Result::kOk) return r;
                } else if (lp.col_upper_[k] != kInf && (upperImplied || shareClique(j, 1, k, 0)) && w <= tol - c &&
                           (!bf || w >= -c - tol) && dominates(j, 1, k, -1)) {
                    buryInCopies(k);
                    const Result r = afterFix(fixColAtUpper(ps, k));
                    if (r != Result::kOk) return r;
                }
            }
        }
        if (!jDone && bestMinusRow != -1 && !colRemoved[j]) {
            const std::vector<RowEntry>& entries = loadRow(bestMinusRow);
            const std::uint64_t stampAtLoad = rowEntryStamp[bestMinusRow];
            const bool bf = bothFinite(bestMinusRow);
            for (std::size_t p = 0; p < entries.size();) {
                if (colRemoved[j]) break;
                if (rowEntryStamp[bestMinusRow] == stampAtLoad && (lowerImplied || !link || !isBinaryCol(j))) {
                    p = nextSignatureCandidate(bestMinusRow, p, j, -1);
                    if (p == entries.size()) break;
                }
                const RowEntry& e = entries[p++];
                int k;
                double a;
                if (!liveEntry(e, bestMinusRow, stampAtLoad, k, a)) continue;
                if (k == j || colRemoved[k]) continue;
                const double c = bestMinusScale * a;
                if (lp.col_upper_[k] != kInf && (lowerImplied || shareClique(j, 0, k, 0)) && u <= tol - c &&
                    (!bf || u >= -c - tol) && dominates(j, -1, k, -1)) {
                    buryInCopies(k);
                    const Result r = afterFix(fixColAtUpper(ps, k));
                    if (r != Result::kOk) return r;
                } else if (lp.col_lower_[k] != -kInf && (lowerImplied || shareClique(j, 0, k, 1)) && u <= c + tol &&
                           (!bf || u >= c - tol) && dominates(j, -1, k, 1)) {
                    buryInCopies(k);
                    const Result r = afterFix(fixColAtLower(ps, k));
                    if (r != Result::kOk) return r;
                }
            }
        }
        if (numFixed != fixedBefore) {
            const Result r = logged(removeDoubletonEquations(ps), "removeDoubletonEquations(postsolve_stack)");
            if (r != Result::kOk) return r;
        }
    }
    if (numFixed > 0) hgDevLog(options->log_options, HgLogType::kInfo, "Fixed %d dominated columns\n", numFixed);
    return Result::kOk;
}

}  // namespace presolve
