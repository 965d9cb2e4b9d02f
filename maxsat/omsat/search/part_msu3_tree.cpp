// PartMSU3 along a binary merge tree: partitions with fewer than two soft
// clauses are absorbed into their most strongly linked neighbour, the
// remaining groups are the leaves, and groups are paired level by level
// along their strongest links. Leaves are solved one at a time; a finished
// node hands its totalizer to its parent, and the second finished child
// queues the parent with both totalizers merged.
#include <list>
#include <unordered_map>

#include "framework/logs/log.h"
#include "maxsat/omsat/search/part_msu3.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;

using link_map = std::unordered_map<std::int32_t, double>;

// Folds the links of `from` into `into`: sums, symmetric, `from` removed everywhere.
void merge_links(std::vector<link_map>& links, std::int32_t from, std::int32_t into) {
    // Both directions of a link must stay equal, so neighbour t gets the same sum for `into` and
    // loses its entry for `from`. With from-t at 2 and into-t at 3, both ends of into-t become 5.
    // A link from `from` to itself must not exist: erasing it here would invalidate the loop's
    // iterator.
    for (const auto& [t, w] : links[static_cast<std::size_t>(from)]) {
        if (t == into) continue;
        double& sum = links[static_cast<std::size_t>(into)][t];
        sum += w;
        links[static_cast<std::size_t>(t)][into] = sum;
        links[static_cast<std::size_t>(t)].erase(from);
    }
    links[static_cast<std::size_t>(from)].clear();
    links[static_cast<std::size_t>(into)].erase(from);
}
}  // namespace

// Small partitions are absorbed first, then the groups left go into the queue as leaves, and
// parents are built above them. The queue holds leaves alone; inner nodes are kept alive by their
// children's parent pointers, and as no node points back down there is no ownership cycle. Without
// partitions the queue stays empty.
void PartMSU3::buildMergeTree(std::deque<node_ptr>& queue) {
    const std::size_t n = partitions.size();
    if (n == 0) return;
    if (n == 1) {
        auto leaf = std::make_shared<TreeNode>();
        leaf->partition_ids.push_back(0);
        queue.push_back(leaf);
        return;
    }
    std::vector<link_map> links(n);
    // The graph is used only when it has one node per partition; otherwise there are no links and
    // groups are paired in list order. Self-links are dropped so that a group cannot choose
    // itself.
    if (const std::shared_ptr<Graph> g = communityGraph(); g && static_cast<std::size_t>(g->num_nodes) == n) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < g->neighbours[i].size(); ++k)
                if (static_cast<std::size_t>(g->neighbours[i][k]) != i) links[i][g->neighbours[i][k]] += g->weights[i][k];
    }
    std::list<std::int32_t> alive;
    for (std::size_t i = 0; i < n; ++i) alive.push_back(static_cast<std::int32_t>(i));
    std::vector<node_ptr> group(n);
    std::vector<std::int32_t> singles;
    auto softs = [&](std::int32_t p) { return partitions[static_cast<std::size_t>(p)].softs.size(); };
    auto node_of = [&](std::int32_t p) -> node_ptr& {
        node_ptr& r = group[static_cast<std::size_t>(p)];
        if (!r) r = std::make_shared<TreeNode>();
        return r;
    };
    auto heaviest = [&](std::int32_t p) {
        std::int32_t m = -1;
        double best = 0.0;
        for (const auto& [t, w] : links[static_cast<std::size_t>(p)]) {
            if (m < 0 || w > best) {
                m = t;
                best = w;
            }
        }
        return m;
    };
    // Absorption of the partitions with fewer than two soft clauses.
    for (auto it = alive.begin(); it != alive.end();) {
        // softs(g) leaves out what g has absorbed, so a small partition can pass its collection
        // on. With one soft clause in 0 and in 1, five in 2, and links 0-1 and 1-2, node 1 first
        // gets {0}, node 2 then gets {0, 1} and adds itself at its own turn.
        const std::int32_t g = *it;
        if (softs(g) >= 2) {
            node_of(g)->partition_ids.push_back(g);
            ++it;
            continue;
        }
        it = alive.erase(it);
        const std::int32_t m = heaviest(g);
        node_ptr& own = group[static_cast<std::size_t>(g)];
        // Without a link there is no neighbour to join, so the soft clause and whatever g absorbed
        // earlier wait in singles. A partition without soft clauses is dropped, as its id would
        // add nothing to a node.
        if (m < 0) {
            if (softs(g) == 1) singles.push_back(g);
            if (own) {
                singles.insert(singles.end(), own->partition_ids.begin(), own->partition_ids.end());
                own.reset();
            }
            continue;
        }
        merge_links(links, g, m);
        if (own) {
            node_ptr& target = group[static_cast<std::size_t>(m)];
            if (!target) target = own;
            else target->partition_ids.insert(target->partition_ids.end(), own->partition_ids.begin(), own->partition_ids.end());
            own.reset();
        }
        if (softs(g) == 1) node_of(m)->partition_ids.push_back(g);
    }
    // A lone leftover joins the first group, if there is one, instead of forming a leaf with one
    // soft clause. Several leftovers share a leaf in the slot of singles[0], which is free because
    // that partition has left alive.
    if (singles.size() == 1 && !alive.empty()) {
        node_of(alive.front())->partition_ids.push_back(singles[0]);
    } else if (!singles.empty()) {
        auto node = std::make_shared<TreeNode>();
        node->partition_ids = singles;
        group[static_cast<std::size_t>(singles[0])] = node;
        alive.push_back(singles[0]);
    }
    for (const node_ptr& leaf : group)
        if (leaf) queue.push_back(leaf);
    // Pairing passes: every pass pairs at least two groups.
    std::vector<std::int32_t> partner(n, -1);
    while (alive.size() >= 2) {
        for (std::int32_t i : alive) partner[static_cast<std::size_t>(i)] = -1;
        std::vector<std::int32_t> stack(alive.rbegin(), alive.rend());
        // A steal needs a strictly heavier link; the bound only guards against cycling.
        std::size_t budget = 4 * alive.size() * alive.size() + 16;
        while (!stack.empty() && budget-- > 0) {
            // Each popped group takes the heaviest link it can win. With 0-1 at weight 1 and 1-2
            // at weight 3, 0 first pairs with 1; 1 then prefers 2 and frees 0, which is pushed
            // again, cannot beat weight 3, and stays alone until the next pass.
            const std::int32_t h = stack.back();
            stack.pop_back();
            std::int32_t m = -1;
            double best = -1.0;
            for (const auto& [o, w] : links[static_cast<std::size_t>(h)]) {
                if (w <= best) continue;
                const std::int32_t po = partner[static_cast<std::size_t>(o)];
                bool candidate = po == -1 || po == h;
                if (!candidate && po >= 0) {
                    const auto pl = links[static_cast<std::size_t>(po)].find(o);
                    // A taken group can be won over when its present pair has a lighter link, or
                    // no link at all, as after the fallback pairing below.
                    candidate = pl == links[static_cast<std::size_t>(po)].end() || pl->second < w;
                }
                if (candidate) {
                    m = o;
                    best = w;
                }
            }
            if (m >= 0) {
                if (partner[static_cast<std::size_t>(h)] == m) continue;
                const std::int32_t pm = partner[static_cast<std::size_t>(m)];
                const std::int32_t ph = partner[static_cast<std::size_t>(h)];
                if (pm >= 0) {
                    partner[static_cast<std::size_t>(pm)] = -1;
                    stack.push_back(pm);
                }
                if (ph >= 0) {
                    partner[static_cast<std::size_t>(ph)] = -1;
                    stack.push_back(ph);
                }
                partner[static_cast<std::size_t>(h)] = m;
                partner[static_cast<std::size_t>(m)] = h;
            } else if (partner[static_cast<std::size_t>(h)] == -1) {
                // A group that can win no link takes the first unpaired one, so groups without
                // links still merge and the passes end in a single root.
                for (std::int32_t o : alive) {
                    if (o != h && partner[static_cast<std::size_t>(o)] == -1) {
                        partner[static_cast<std::size_t>(h)] = o;
                        partner[static_cast<std::size_t>(o)] = h;
                        break;
                    }
                }
            }
        }
        for (auto it = alive.begin(); it != alive.end();) {
            const std::int32_t h = *it;
            const std::int32_t j = partner[static_cast<std::size_t>(h)];
            if (j == -2) {
                it = alive.erase(it);
                continue;
            }
            if (j >= 0) {
                // j stands later in alive than h, so this mark makes the walk erase it on arrival.
                // h keeps its slot and stands for the merged pair in the next pass, with the
                // summed links.
                partner[static_cast<std::size_t>(j)] = -2;
                merge_links(links, j, h);
                auto parent = std::make_shared<TreeNode>();
                const node_ptr& a = group[static_cast<std::size_t>(h)];
                const node_ptr& b = group[static_cast<std::size_t>(j)];
                parent->partition_ids = a->partition_ids;
                parent->partition_ids.insert(parent->partition_ids.end(), b->partition_ids.begin(), b->partition_ids.end());
                // The parent pointers have to be set before the slots change: a and b are
                // references into group, and once group[h] is assigned, a names the parent itself.
                a->parent = parent;
                b->parent = parent;
                group[static_cast<std::size_t>(h)] = parent;
                group[static_cast<std::size_t>(j)].reset();
            }
            ++it;
        }
    }
}

// The first SAT call has no assumptions and so tests the hard clauses alone. After that a node is
// solved by repeated calls: each core loosens its bound, and a model finishes the node and passes
// its bound and totalizer upwards. Soft clauses outside the current node are left free by not
// being assumed.
zk::result_status PartMSU3::mergeTreeSearch() {
    constexpr const char* fn = "omsat::PartMSU3::mergeTreeSearch";
    if (num_partitions == 0) buildPartitions(graph_type);
    printConfiguration();
    if (timeUp()) return stoppedStatus(result_status::timeout);  // the partitioning took all the time
    std::deque<node_ptr> queue;
    buildMergeTree(queue);
    relaxSoftClauses();
    if (!rebuildSolver()) return failedStatus();
    auto new_encoder = [this]() {
        auto e = std::make_shared<Encoder>(incrementalStrategy, cardinalityEncoding, AMO_LADDER, PB_SWC);
        e->setSolvers(glcsSolver, cdstSolver);
        e->setSolverUnit(unit);
        return e;
    };
    for (const node_ptr& leaf : queue) {
        leaf->encoder = new_encoder();
        leaf->encoding_assumptions = std::make_shared<lits_t>();
    }
    const std::size_t n = formula->soft_clauses.size();
    activeSoft.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) coreMapping[formula->soft_clauses[i].assumption] = i;
    auto for_each_soft = [this](const TreeNode& t, auto f) {
        for (std::int32_t p : t.partition_ids)
            for (std::int32_t s : partitions[static_cast<std::size_t>(p)].softs) f(s);
    };
    auto active_lits = [&](const TreeNode& t) {
        lits_t a;
        for_each_soft(t, [&](std::int32_t s) {
            if (activeSoft[static_cast<std::size_t>(s)]) a.push_back(relaxationOf(s));
        });
        return a;
    };
    auto next_node = [&]() -> node_ptr {
        if (queue.empty()) return nullptr;
        node_ptr t = queue.front();
        queue.pop_front();
        return t;
    };
    node_ptr current;
    lits_t assumptions, joinLits, activeLits;
    for (;;) {
        const result_status r = solve(assumptions);
        if (r == result_status::sat) {
            takeModel();
            // The first model comes from the call without assumptions, so no node is finished yet.
            // An empty queue here means there is no soft clause to enforce, and that model is
            // already optimal.
            if (modelCount == 1) {
                current = next_node();
                if (!current) {
                    lowerBound = upperBound;
                    return result_status::optimum;
                }
                for_each_soft(*current, [&](std::int32_t s) { assumptions.push_back(~assumptionOf(s)); });
                continue;
            }
            const node_ptr parent = current->parent;
            if (!parent) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            bool ok = true;
            // An empty encoder is what tells the first finished child from the second. This is why
            // every leaf is given an encoder before the loop, even if it never meets a core.
            if (!parent->encoder) {
                parent->encoder = current->encoder;
                parent->encoding_assumptions = current->encoding_assumptions;
            } else {
                queue.push_back(parent);
                activeLits = active_lits(*parent);
                // parent->lower_bound still holds the first child's bound alone, since the current
                // one is added after this branch. With bounds 2 and 3, k is 5 here and
                // parent->lower_bound becomes 5 later.
                const std::int64_t k = static_cast<std::int64_t>(parent->lower_bound + current->lower_bound);
                const bool mine = parent->encoder->hasCardEncoding();
                const bool theirs = current->encoder && current->encoder->hasCardEncoding();
                if (mine && theirs) {
                    ok = parent->encoder->addCardinality(*current->encoder, k);
                    parent->encoding_assumptions->clear();
                    parent->encoder->incUpdateCardinality(lits_t(), activeLits, k, *parent->encoding_assumptions);
                } else if (mine || theirs) {
                    // The child without a totalizer: its active soft clauses join the other's.
                    std::vector<char> in_current(partitions.size(), 0);
                    for (std::int32_t p : current->partition_ids) in_current[static_cast<std::size_t>(p)] = 1;
                    // A child has active soft clauses but no totalizer when its bound equals their
                    // number. The literals to join come from that side: current's partitions if
                    // the parent's encoder has the totalizer, the first child's otherwise. If
                    // neither has one, k again equals the active count and no bound is needed.
                    const bool from_current = mine;
                    if (theirs) {
                        parent->encoder = current->encoder;
                        parent->encoding_assumptions = current->encoding_assumptions;
                    }
                    joinLits.clear();
                    for (std::int32_t p : parent->partition_ids) {
                        if ((in_current[static_cast<std::size_t>(p)] != 0) != from_current) continue;
                        for (std::int32_t s : partitions[static_cast<std::size_t>(p)].softs)
                            if (activeSoft[static_cast<std::size_t>(s)]) joinLits.push_back(relaxationOf(s));
                    }
                    if (!joinLits.empty()) {
                        parent->encoding_assumptions->clear();
                        ok = parent->encoder->joinEncoding(joinLits, k);
                        ok = parent->encoder->incUpdateCardinality(lits_t(), activeLits, k, *parent->encoding_assumptions) && ok;
                    }
                }
                if (parent->encoder != current->encoder) {
                    current->encoder.reset();
                    current->encoding_assumptions.reset();
                }
            }
            parent->lower_bound += current->lower_bound;
            if (!ok) return failedStatus();
            // A parent enters the queue when its second child finishes, so both bounds are in
            // place before it is solved, and the root comes last.
            current = next_node();
            if (!current) {
                ZK_LOG(level_type::error, kCat, fn, "%s", "Error: the merge tree has no node left to solve.");
                return result_status::error;
            }
            assumptions.clear();
            for_each_soft(*current, [&](std::int32_t s) {
                if (!activeSoft[static_cast<std::size_t>(s)]) assumptions.push_back(~assumptionOf(s));
            });
            if (current->encoding_assumptions)
                assumptions.insert(assumptions.end(), current->encoding_assumptions->begin(), current->encoding_assumptions->end());
            continue;
        }
        if (r != result_status::unsat) return stoppedStatus(r);  // a limit is never a core
        // The hard clauses alone are unsatisfiable: no core is counted.
        if (modelCount == 0) return result_status::unsat;
        const lits_t& core = unitConflict(assumptions);
        if (core.empty()) return emptyCoreAnswer(fn);
        ++current->lower_bound;
        ++lowerBound;
        ++coreCount;
        // Stops before any more encoding: with an upper bound of 4, the fourth core proves the
        // kept model optimal.
        if (lowerBound >= upperBound) {
            lowerBound = upperBound;
            return result_status::optimum;
        }
        coreSizeSum += core.size();
        activateCoreSofts(core, activeSoft, joinLits);
        activeLits.clear();
        assumptions.clear();
        for_each_soft(*current, [&](std::int32_t s) {
            if (activeSoft[static_cast<std::size_t>(s)]) activeLits.push_back(relaxationOf(s));
            else assumptions.push_back(~assumptionOf(s));
        });
        if (!current->encoder) current->encoder = new_encoder();
        if (!current->encoding_assumptions) current->encoding_assumptions = std::make_shared<lits_t>();
        Encoder& enc = *current->encoder;
        lits_t& ea = *current->encoding_assumptions;
        const std::int64_t k = static_cast<std::int64_t>(current->lower_bound);
        bool ok = true;
        if (enc.hasCardEncoding()) {
            if (!joinLits.empty()) ok = enc.joinEncoding(joinLits, k);
            ea.clear();
            // The update stands left of && so that it runs even after a failed join; the other way
            // round it would be skipped.
            ok = enc.incUpdateCardinality(lits_t(), activeLits, k, ea) && ok;
        } else if (k != static_cast<std::int64_t>(activeLits.size())) {
            const bool built = enc.buildCardinality(activeLits, k);
            ok = enc.incUpdateCardinality(lits_t(), activeLits, k, ea) && built;
        }
        if (!ok) return failedStatus();
        // The totalizer's assumptions are added after ea was refreshed for the new k; older ones
        // would hold the node to its previous bound.
        assumptions.insert(assumptions.end(), ea.begin(), ea.end());
    }
}

}  // namespace omsat
