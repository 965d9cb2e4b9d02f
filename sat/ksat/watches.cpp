// The watch store (one stack of units, one block per literal) and the
// clause-level watch operations: pushing, removing, flushing, connecting.
#include <algorithm>
#include <cstring>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
// Stores the watches of all literals in one shared stack and creates, connects and deletes clauses
// on top of it. A block describes a literal's stretch by begin, size and capacity; a push takes
// the free slot behind it or moves the block to the end of the stack, and defragmentation closes
// the holes. The usable counter has to match the number of free units in the stack, so filling or
// freeing a slot must adjust it. A binary clause is one flagged unit; a large clause is a pair of
// blocking literal and reference while watching is on, and single occurrence units while it is
// off.
constexpr category_type kCat = category_type::ksat;

// Shows the value and one letter for each flag set: a redundant binary unit with value 12 reads
// "12 (br-)".
const char* watch_unit::to_string() const {
    return zk::ring_format("%d (%s%s%s)", static_cast<std::int32_t>(value), (flags & binary_bit) ? "b" : "-",
                           (flags & redundant_bit) ? "r" : "-", (flags & third_bit) ? "p" : "-")
        .c_str();
}

// Refuses at zero, where the unsigned size would wrap around. It changes only the size; the caller
// frees the slot and adjusts usable.
bool watch_block::dec_size() {
    if (size == 0) {
        ZK_LOG(level_type::warning, kCat, "kis::watch_block::dec_size",
               "Unable to decrease size because watch_block is empty.");
        return false;
    }
    --size;
    return true;
}

// Stays within the capacity, so a full block has to be enlarged first, as push_vectors_full_stack
// does.
bool watch_block::inc_size() {
    if (size >= capacity) {
        ZK_LOG(level_type::warning, kCat, "kis::watch_block::inc_size",
               "Unable to increase size because size[%zd] >= capacity(%zd).", size, capacity);
        return false;
    }
    ++size;
    return true;
}

// Gives an index into the stack, not into the block: begin 20 with size 3 yields 22. An empty
// block yields 0, which is also the begin of a block without a place.
std::uint64_t watch_block::get_last_index() const {
    if (size == 0) {
        ZK_LOG(level_type::warning, kCat, "kis::watch_block::get_last_index",
               "Unable to get last index because watch_block is empty.");
        return 0;
    }
    return begin + size - 1;
}

const char* watch_block::to_string() const {
    return zk::ring_format("{ begin index = <%zd>, end index = <%zd>, size = [%zu] }", begin, begin + size, size)
        .c_str();
}

// An index out of range falls back to unit 0, so the stack must hold at least one unit. The
// reference becomes invalid once the stack reallocates.
watch_unit& watch_store::get(std::uint64_t index) {
    if (index >= stack_data.size()) {
        ZK_LOG(level_type::error, kCat, "kis::watch_store::get",
               "Invalid index <%zd> of stack_data into watch_store. (stack_data size = %zd). Return default unit.",
               index, stack_data.size());
        return stack_data[0];
    }
    return stack_data[index];
}

// Copies the value and the flag bits inside flag_mask. A write out of range is logged and dropped.
void watch_store::set(std::uint64_t index, const watch_unit& unit) {
    if (index >= stack_data.size()) {
        ZK_LOG(level_type::error, kCat, "kis::watch_store::set",
               "Invalid index <%zd> of stack_data into watch_store for setting value. (stack_data size = %zd).",
               index, stack_data.size());
        return;
    }
    stack_data[index].value = unit.value;
    stack_data[index].flags = static_cast<std::uint16_t>(unit.flags & watch_unit::flag_mask);
}

// ---- block operations ----------------------------------------------------------

bool ksat_solver::ksat_enlarge_vector(watch_block& block) {
    std::vector<watch_unit>& st = watch_store_.stack_data;
    // Doubles the room, with a minimum of 4: a block of 3 units gets 4 slots and one of 6 gets 12.
    const std::uint64_t new_cap = block.size < 4 ? 4 : 2 * block.size;
    const std::uint64_t old_size = st.size();
    if (st.capacity() - st.size() < new_cap) {
        const std::uint64_t old_capacity = st.capacity();
        const std::uint64_t max_units = st.max_size();
        std::uint64_t cap = old_capacity ? old_capacity : 1;
        if (old_capacity * sizeof(watch_unit) >= 0x7FFFFFFFFFFFFFFFull) {
            ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_enlarge_vector",
                   "Maximum watch_stack size of 2^64-1 entries <%zd> exhausted", max_units);
            cap = max_units;
        } else {
            int doublings = 0;
            // The stack size never exceeds its capacity, so the subtraction cannot wrap. With size
            // 100, capacity 104 and 12 slots wanted, the spare 4 is too little, and one doubling
            // to 208 leaves 108.
            while (cap - old_size < new_cap) {
                cap *= 2;
                ++doublings;
            }
            stats.inc(stat_id::vectors_enlarged);
            if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1))
                ksat_phase("vectors", stat_id::vectors_enlarged,
                           zk::ring_format("enlarged stack from <%zd> to <%zd> elements, entries <%zu> bytes (%d)",
                                           old_capacity, cap, cap * sizeof(watch_unit), doublings)
                               .c_str());
        }
        st.reserve(static_cast<std::size_t>(cap));
    }
    append_free_units(st, new_cap);
    // Only new_cap is added although units move as well: the copy fills block.size of the new
    // slots, and the same number is freed at the old place.
    watch_store_.usable += new_cap;
    // Fetched only after the reserve and the append, since either may relocate the stack.
    watch_unit* data = st.data();
    // Source and target cannot overlap, because the new room begins at the old end of the stack.
    std::memcpy(static_cast<void*>(data + old_size), data + block.begin,
                static_cast<std::size_t>(block.size) * sizeof(watch_unit));
    free_units(data + block.begin, block.size);
    block.begin = old_size;
    block.capacity = new_cap;
    return true;
}

// Shrinks a block by freeing its tail; growing is refused. The capacity stays, so later pushes can
// fill the freed slots in place.
bool ksat_solver::ksat_resize_vector(watch_block& block, std::uint64_t new_size) {
    if (new_size == block.size) return true;
    if (new_size > block.size) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_resize_vector",
               "Error: block new size [%zd] > old size [%zd]", new_size, block.size);
        return false;
    }
    watch_unit* data = watch_store_.stack_data.data();
    for (std::uint64_t i = block.begin + new_size; i < block.begin + block.size; ++i) data[i] = free_unit();
    watch_store_.usable += block.size - new_size;
    block.size = new_size;
    return (debug && opt.check_vectors) ? ksat_check_vectors() : true;
}

// Removes the first unit equal to the given one and shifts the rest down, which keeps their order:
// removing b from a, b, c leaves a, c and a free slot. It takes out a single unit; the pair of a
// large watch is handled by ksat_remove_blocking_watch.
bool ksat_solver::ksat_remove_from_vector(watch_block& block, const watch_unit& unit) {
    for (std::uint64_t i = 0; i < block.size; ++i) {
        if (!(watch_store_.get(block.begin + i) == unit)) continue;
        for (std::uint64_t j = i + 1; j < block.size; ++j)
            watch_store_.set(block.begin + j - 1, watch_store_.get(block.begin + j));
        watch_store_.set(block.begin + block.size - 1, free_unit());
        block.dec_size();
        ++watch_store_.usable;
        return (debug && opt.check_vectors) ? ksat_check_vectors() : true;
    }
    ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_remove_from_vector", "This unit <%s> not found.",
           unit.to_string());
    return false;
}

// Packs the non-empty blocks to the front of the stack and cuts off the rest. count must cover
// each literal with a non-empty block, since units of a block left out would be overwritten or cut
// off. Pointers and begin indices taken earlier are invalid afterwards.
void ksat_solver::ksat_defrag_vectors(std::uint64_t count) {
    constexpr const char* fn = "kis::ksat_solver::ksat_defrag_vectors";
    std::vector<watch_unit>& st = watch_store_.stack_data;
    if (st.size() < 2) return;
    profile_scope scope(profile, kis_profile_module::defrag);
    stats.inc(stat_id::defragmentations);
    std::uint64_t free_count = 0;
    for (const watch_unit& u : st) free_count += u.is_free() ? 1 : 0;
    ZK_LOG(level_type::notice, kCat, fn,
           "defragmenting watch_store stack_data: size [%zu], capacity {%zu}, usable(free elements) <%zu>(%zd)",
           st.size(), st.capacity(), watch_store_.usable, free_count);
    const std::uint64_t n = std::min<std::uint64_t>(count, watches.size());
    std::vector<std::uint32_t> order;
    order.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t l = 0; l < n; ++l) {
        watch_block& b = watches[l];
        // An empty block loses its place, because its old begin may soon lie inside another block
        // or past the end.
        if (b.size == 0) {
            b = watch_block{};
        } else {
            order.push_back(static_cast<std::uint32_t>(l));
        }
    }
    // Going through the blocks by position means each one moves down or stays, so no block is
    // overwritten before it has been moved.
    std::stable_sort(order.begin(), order.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return watches[a].begin < watches[b].begin; });
    const std::uint64_t old_size = st.size();
    // Slot 0 is left out because ksat_push_vectors reads a begin of 0 as a block without a place.
    std::uint64_t write = 1;
    watch_unit* data = st.data();
    for (std::uint32_t l : order) {
        watch_block& b = watches[l];
        // Old and new stretch can overlap, hence memmove. Blocks of 3 units at 4 and 2 units at 9
        // end up at 1 and 4, and write becomes 6.
        if (b.begin != write) std::memmove(data + write, data + b.begin, b.size * sizeof(watch_unit));
        b.begin = write;
        // No slack is kept, so the next push to a block followed by another one has to move it.
        b.capacity = b.size;
        write += b.size;
    }
    const std::uint64_t freed = old_size - write;
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1)) {
        const char* bytes = format_bytes(freed * sizeof(watch_unit));
        ksat_phase("defrag", stat_id::defragmentations,
                   zk::ring_format("freed <%zu> usable entries %.0f%% thus %s", freed,
                                   old_size ? 100.0 * static_cast<double>(freed) / static_cast<double>(old_size) : 0.0,
                                   bytes)
                       .c_str());
    }
    if (watch_store_.usable != freed)
        ZK_LOG(level_type::warning, kCat, fn, "Defragmentation error: freed <%zd> != watch_store usable <%zd>", freed,
               watch_store_.usable);
    // The stack gives back its spare room: its capacity, shown by the next
    // defragmentation and stack-enlargement lines, is its size again.
    st.resize(static_cast<std::size_t>(write), make_unit(0));
    st.shrink_to_fit();
    // Each remaining slot apart from slot 0 now belongs to the live part of a block.
    watch_store_.usable = 0;
    ksat_check_vectors();
}

// Checks that the live part of a block contains no free unit. Units are not compared with any
// clause.
bool ksat_solver::ksat_check_vector(watch_block& block) {
    if (!opt.check_vectors) return true;
    for (std::uint64_t i = 0; i < block.size; ++i) {
        if (watch_store_.get(block.begin + i).is_free()) {
            ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_check_vector",
                   "Failed to validate watch_block. Invalid index = <%zd>", block.begin + i);
            return false;
        }
    }
    return true;
}

// Verifies the blocks and recounts the free units against usable. It scans the whole stack, which
// is why pushes and removals call it only in debug mode with check_vectors set.
bool ksat_solver::ksat_check_vectors() {
    if (!debug || !opt.check_vectors) return true;
    const std::uint64_t n = std::min<std::uint64_t>(variables_literals(), watches.size());
    for (std::uint64_t l = 0; l < n; ++l)
        if (!ksat_check_vector(watches[l])) return false;
    std::uint64_t free_count = 0;
    for (const watch_unit& u : watch_store_.stack_data) free_count += u.is_free() ? 1 : 0;
    if (free_count != watch_store_.usable) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_check_vectors",
               "Failed to validate watch_store stack_data: size [%zu], capacity {%zu}, watch_store.usable <%zd> != "
               "real usable(free elements) <%zu>",
               watch_store_.stack_data.size(), watch_store_.stack_data.capacity(), watch_store_.usable, free_count);
        return false;
    }
    return true;
}

// ---- pushing ---------------------------------------------------------------------

bool ksat_solver::push_vectors_full_stack(watch_block& block, const watch_unit& unit) {
    // The enlarged block has room behind its old units: one with 4 units is moved into 8 slots,
    // and the new unit lands at begin + 4. An unplaced empty block also works, as zero units are
    // copied.
    if (!ksat_enlarge_vector(block) || !block.inc_size()) return false;
    const std::uint64_t last = block.get_last_index();
    watch_unit& slot = watch_store_.stack_data[last];
    // A slot in use here would mean that the block sizes and the stack disagree, so it is not
    // overwritten.
    if (!slot.is_free()) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::push_vectors_full_stack",
               "Unit <%s> != <invalid_value> after enlarging vector. Watch block: %s", slot.to_string(),
               block.to_string());
        return false;
    }
    slot = unit;
    --watch_store_.usable;
    return true;
}

// Appends a unit by the cheapest way that works: the slot behind the block, the end of the stack,
// the block's own first slot, or fresh room. unit must not refer into the stack, since growing it
// may relocate the units before unit is copied.
bool ksat_solver::ksat_push_vectors(watch_block& block, const watch_unit& unit) {
    // A free unit inside a block could not be told from an empty slot, which would upset both the
    // free count and later pushes.
    if (unit.is_free()) {
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_push_vectors",
               "Invalid element for push_vectors(). Watch block: %s", block.to_string());
        return false;
    }
    std::vector<watch_unit>& st = watch_store_.stack_data;
    if (block.begin != 0 && block.size > 0) {
        const std::uint64_t end = block.begin + block.size;
        if (end < st.size()) {
            watch_unit& slot = st[end];
            // Whether the slot is occupied decides, not the capacity. A block may therefore grow
            // into free room beyond its own, even room reserved for an empty neighbour.
            if (!slot.is_free()) return push_vectors_full_stack(block, unit);
            if (block.size >= block.capacity) ++block.capacity;
            ++block.size;
            slot = unit;
            --watch_store_.usable;
        } else {
            // Here the block ends exactly at the end of the stack. If push_back would have to
            // reallocate, the growth goes through ksat_enlarge_vector, which counts and reports
            // it.
            if (st.size() == st.capacity()) return push_vectors_full_stack(block, unit);
            ++block.capacity;
            ++block.size;
            // usable stays the same, because this slot was never counted as free.
            st.push_back(unit);
        }
        return (debug && opt.check_vectors) ? ksat_check_vectors() : true;
    }
    // A placed block that ran empty starts again in its own first slot when
    // that slot is still free: only a full block moves, so a literal whose
    // watches all left during propagation does not claim fresh room each time.
    if (block.begin != 0 && block.begin < st.size() && st[block.begin].is_free()) {
        st[block.begin] = unit;
        block.size = 1;
        if (block.capacity == 0) block.capacity = 1;
        --watch_store_.usable;
        return (debug && opt.check_vectors) ? ksat_check_vectors() : true;
    }
    const std::uint64_t new_cap = block.size < 4 ? 4 : 2 * block.size;
    if (st.capacity() <= st.size() + new_cap) {
        push_vectors_full_stack(block, unit);
        return true;
    }
    block.begin = st.size();
    block.capacity = new_cap;
    append_free_units(st, new_cap);
    // Four slots are counted as free and one is taken below. On a stack of 100 units the block
    // begins at 100, the stack grows to 104 and usable rises by 3.
    watch_store_.usable += new_cap;
    st[block.begin] = unit;
    block.size = 1;
    --watch_store_.usable;
    return true;
}

// Appends the two units of a large watch, blocking literal first. They must stay adjacent, as
// readers step over two units wherever the binary flag is missing.
bool ksat_solver::ksat_push_blocking_watch(watch_block& block, std::uint32_t blocking, std::uint32_t ref) {
    if (!watching) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_push_blocking_watch",
               "watching is disable in ksat_push_blocking_watch(): blocking <%d>, ref <%u>",
               static_cast<int>(blocking), ref);
        return false;
    }
    const bool a = ksat_push_vectors(block, make_unit(blocking));
    const bool b = ksat_push_vectors(block, make_unit(ref));
    return a && b;
}

// Adds one direction only; a clause needs a second call for its other watched literal.
bool ksat_solver::ksat_watch_blocking(std::uint32_t lit, std::uint32_t blocking, std::uint32_t ref) {
    if (!watching) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_watch_blocking",
               "watching is disabled in watch_blocking(): lit <%u>, blocking <%u>, ref <%u>", lit, blocking, ref);
        return false;
    }
    return ksat_push_blocking_watch(watches[lit], blocking, ref);
}

// Adds the collected large watches and empties the list. Three entries form one watch: the values
// 6, 9, 120 append the pair 9, 120 to the block of literal 6. A malformed entry ends the loop, and
// the entries after it are discarded as well.
void ksat_solver::ksat_watch_large_delayed() {
    constexpr const char* fn = "kis::ksat_solver::ksat_watch_large_delayed";
    const std::size_t n = delayed.size();
    const std::uint64_t nlits = variables_literals();
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t lit = delayed[i].value;
        if (i + 2 >= n) {
            if (i + 1 >= n)
                ZK_LOG(level_type::warning, kCat, fn, "Error in watch large (triple) delayed, lit = <%d>",
                       static_cast<int>(lit));
            else
                ZK_LOG(level_type::warning, kCat, fn, "Error in watch large (triple) delayed, watch lit = <%d>",
                       static_cast<int>(lit));
            break;
        }
        const watch_unit& blocking = delayed[i + 1];
        if (blocking.binary()) {
            ZK_LOG(level_type::warning, kCat, fn, "Error in watch large (triple) delayed: watch lit (%d) binary flag",
                   static_cast<int>(lit));
            break;
        }
        if (lit >= nlits) {
            ZK_LOG(level_type::warning, kCat, fn,
                   "Error in watch large (triple) delayed: lit(%d) >= literal count (%d)", static_cast<int>(lit),
                   static_cast<int>(nlits));
            break;
        }
        watch_block& b = watches[lit];
        // The in-place push is tried only without debug checks; if it returns false, the regular
        // push does the work and may move the block.
        if (!(watching && !(debug && opt.check_vectors) && push_large_in_place(b, blocking.value, delayed[i + 2].value)))
            ksat_push_blocking_watch(b, blocking.value, delayed[i + 2].value);
    }
    delayed.clear();
}

// Finds the pair whose second unit is ref, closes the gap and frees the last two slots. With a
// binary unit followed by the pairs 9, 120 and 7, 200, removing 120 leaves the binary unit, 7, 200
// and two free slots.
bool ksat_solver::ksat_remove_blocking_watch(watch_block& block, std::uint32_t ref) {
    constexpr const char* fn = "kis::ksat_solver::ksat_remove_blocking_watch";
    if (!watching) {
        ZK_LOG(level_type::warning, kCat, fn, "watching is disabled in remove_blocking_watch(): ref <%u>", ref);
        return false;
    }
    watch_unit* data = watch_store_.stack_data.data();
    const std::uint64_t end = block.begin + block.size;
    std::uint64_t found_at = 0;
    bool found = false;
    std::uint32_t visited = 0;
    for (std::uint64_t r = block.begin; r < end;) {
        ++visited;
        // The step width depends on the flag: one unit for a binary, two for a large watch. A
        // wrong step would compare ref with blocking literals.
        if (data[r].binary()) {
            ++r;
            continue;
        }
        if (r + 1 < end && data[r + 1].value == ref) {
            // Reached only in debug mode, where the scan goes on after a match to detect a second
            // one. It returns before anything has been changed.
            if (found) {
                ZK_LOG(level_type::warning, kCat, fn,
                       "Watch unit already found ahead of time - in remove_blocking_watch(): ref <%u>", ref);
                return false;
            }
            found = true;
            found_at = r;
            if (!debug) break;
        }
        r += 2;
    }
    if (!found) {
        if (debug)
            ZK_LOG(level_type::warning, kCat, fn,
                   "Watch unit not found - in remove_blocking_watch(): ref <%u>, find counter <%u>", ref, visited);
        return false;
    }
    // The pair was matched with r + 1 below end, so the count cannot wrap; it is 0 when the pair
    // is the last one.
    std::memmove(data + found_at, data + found_at + 2, (end - found_at - 2) * sizeof(watch_unit));
    block.dec_size();
    block.dec_size();
    data[block.begin + block.size] = free_unit();
    data[block.begin + block.size + 1] = free_unit();
    watch_store_.usable += 2;
    return (debug && opt.check_vectors) ? ksat_check_vectors() : true;
}

// Takes the watch out of one literal's block; the clause's other watch remains until it is removed
// in the same way.
bool ksat_solver::ksat_unwatch_blocking(std::uint32_t lit, std::uint32_t ref) {
    if (!watching) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_unwatch_blocking",
               "watching is disabled in unwatch_blocking(): lit <%u>, ref <%u>", lit, ref);
        return false;
    }
    return ksat_remove_blocking_watch(watches[lit], ref);
}

// Replaces the first unit equal to src, in place. It demands that watching is off, when a large
// clause takes a single unit in a block and no blocking literal has to be changed with it.
bool ksat_solver::ksat_substitute_large_watch(watch_block& block, const watch_unit& src, const watch_unit& dst) {
    constexpr const char* fn = "kis::ksat_solver::ksat_substitute_large_watch";
    if (watching) {
        ZK_LOG(level_type::warning, kCat, fn,
               "Watching is enabled in substitute_large_watch(): watch unit src = { %s }, watch unit dst = { %s }",
               src.to_string(), dst.to_string());
        return false;
    }
    for (std::uint64_t i = 0; i < block.size; ++i) {
        if (watch_store_.get(block.begin + i) == src) {
            watch_store_.set(block.begin + i, dst);
            return true;
        }
    }
    ZK_LOG(level_type::warning, kCat, fn,
           "Watch unit not found - in substitute_large_watch(): watch unit src = { %s }, watch unit dst = { %s }",
           src.to_string(), dst.to_string());
    return false;
}

namespace {
// Keeps the binary units of a block, in order; returns the count kept.
std::uint64_t keep_binaries(watch_unit* data, const watch_block& b) {
    // The write position never passes the read position, so packing in place is safe for the units
    // still to be read. Old units remain behind the kept ones until the caller shrinks the block:
    // from 9, 120, binary 5, 7, 200, binary 8 the two binaries are kept and four slots must be
    // freed.
    std::uint64_t w = b.begin;
    for (std::uint64_t r = b.begin; r < b.begin + b.size; ++r)
        if (data[r].binary()) data[w++] = data[r];
    return w - b.begin;
}
}  // namespace

// Removes the non-binary units from the blocks, first cutting a size that exceeds its capacity.
void ksat_solver::ksat_flush_large_watches() {
    const std::uint64_t n = std::min<std::uint64_t>(variables_literals(), watches.size());
    for (std::uint64_t l = 0; l < n; ++l) {
        watch_block& b = watches[l];
        if (b.size > b.capacity) {
            ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_flush_large_watches",
                   "Invalid size [%zd] in watch_block <%d>. (capacity = %zd)", b.size, static_cast<int>(l),
                   b.capacity);
            b.size = b.capacity;
        }
        // The resize frees the units behind the kept binaries and adds them to usable.
        ksat_resize_vector(b, keep_binaries(watch_store_.stack_data.data(), b));
    }
}

// Works by the binary flag alone, so it clears large watches and single occurrence units alike,
// whatever the watching flag says.
void ksat_solver::remove_large_watches() {
    const std::uint64_t n = std::min<std::uint64_t>(variables_literals(), watches.size());
    for (std::uint64_t l = 0; l < n; ++l) {
        watch_block& b = watches[l];
        ksat_resize_vector(b, keep_binaries(watch_store_.stack_data.data(), b));
    }
}

// Moves the two most suitable literals to places 0 and 1 and watches them, each with the other as
// blocking literal. The choice depends on the current values and levels, so these must be final
// before the call.
bool ksat_solver::watch_large_clause(clause* c) {
    unaligned_u32* lits = c->lits();
    const std::int8_t r = move_smallest_literal_to_front(false, 0, c->size, lits);
    if (r == 101) return false;
    // If the first literal is not false, any true literal will do as second watch; otherwise the
    // search goes on for the true one with the lowest level.
    if (c->size >= 3 && move_smallest_literal_to_front(r != -1, 1, c->size, lits) == 101) return false;
    // Places 0 and 1 are the watched ones, so the stored search position starts behind them.
    c->searched = 2;
    const std::uint32_t ref = ref_of(c);
    ksat_push_blocking_watch(watches[lits[0]], lits[1], ref);
    ksat_push_blocking_watch(watches[lits[1]], lits[0], ref);
    return true;
}

// Covers irredundant and redundant clauses. Existing large watches have to be removed beforehand,
// or a clause would be watched twice.
void ksat_solver::watch_all_large_clauses() {
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c))
        if (!c->garbage()) watch_large_clause(c);
}

// Enters each irredundant large clause into the blocks of all its literals, as one unit holding
// its reference. It should run on root values, because a clause with a true literal is deleted for
// good.
void ksat_solver::connect_occurrences() {
    clause* last = last_irredundant == invalid_ref ? nullptr : ksat_unchecked_dereference_clause(last_irredundant);
    const std::uint64_t nlits = variables_literals();
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        if (!c->garbage() && !c->redundant()) {
            const unaligned_u32* lits = c->lits();
            bool satisfied = false;
            for (std::uint32_t i = 0; i < c->size; ++i)
                if (lits[i] < nlits && values[lits[i]] > 0) {
                    satisfied = true;
                    break;
                }
            if (satisfied) {
                delete_clause(c);
                stats.add(stat_id::arena_garbage, clause_rounded(c));
            } else {
                const std::uint32_t ref = ref_of(c);
                for (std::uint32_t i = 0; i < c->size && lits[i] < nlits; ++i)
                    ksat_push_vectors(watches[lits[i]], make_unit(ref));
            }
        }
        // No irredundant clause follows last_irredundant, so the scan can end there. Without such
        // a mark it covers the whole arena.
        if (last != nullptr && c == last) break;
    }
}

// Swaps the best literal to watch among the places from start on into place start and returns its
// value, or 101 on a bad call. An unassigned literal is best, then a true one with the lowest
// level, then a false one with the highest.
std::int8_t ksat_solver::move_smallest_literal_to_front(bool satisfied_enough, std::uint32_t start,
                                                        std::uint32_t sz, unaligned_u32* lits) {
    constexpr const char* fn = "kis::ksat_solver::move_smallest_literal_to_front";
    if (sz < 2) {
        ZK_LOG(level_type::error, kCat, fn, "Sort: size (%d) < 2", static_cast<int>(sz));
        return 101;
    }
    if (start >= sz) {
        ZK_LOG(level_type::error, kCat, fn, "Sort: start pos (%d) >= size (%d)", static_cast<int>(start),
               static_cast<int>(sz));
        return 101;
    }
    if (values.size() < variables_literals()) {
        ZK_LOG(level_type::error, kCat, fn, "Sort: value size (%zd) < lits (%d)", values.size(),
               static_cast<int>(variables_literals()));
        return 101;
    }
    std::uint32_t best_pos = start;
    std::uint32_t best_lit = lits[start];
    std::int8_t best_val = values[best_lit];
    // Also guards the level lookup below, which is meaningful only for an assigned literal.
    if (best_val == 0 || (best_val > 0 && satisfied_enough)) return best_val;
    std::uint32_t best_level = assigned[best_lit >> 1].level;
    for (std::uint32_t i = start + 1; i < sz; ++i) {
        const std::uint32_t lit = lits[i];
        const std::int8_t v = values[lit];
        if (v == 0 || (v > 0 && satisfied_enough)) {
            best_pos = i;
            best_val = v;
            break;
        }
        const std::uint32_t lv = assigned[lit >> 1].level;
        // For false at level 3, false at 7, true at 5 and true at 2, the choice moves along to
        // each in turn and ends with the true literal at level 2.
        bool better = false;
        if (best_val < 0)
            better = v > 0 || lv > best_level;
        else
            better = v >= 0 && lv < best_level;
        if (better) {
            best_pos = i;
            best_val = v;
            best_level = lv;
        }
    }
    if (best_pos != start) {
        const std::uint32_t t = lits[start];
        lits[start] = lits[best_pos];
        lits[best_pos] = t;
    }
    return best_val;
}

// ---- adding and deleting clauses ------------------------------------------------------

void ksat_solver::mark_eliminate(std::uint32_t v) {
    std::uint8_t& f = flags[v];
    // A variable already marked is not counted again, and a fixed one is never marked.
    if ((f & (vflag::fixed | vflag::eliminate)) == 0) {
        f |= vflag::eliminate;
        stats.inc(stat_id::variables_removed);
    }
}

// Marks the variable once, so the statistic counts it a single time however many new clauses
// contain it. Unlike mark_eliminate, it does not look at the fixed flag.
void ksat_solver::mark_subsume(std::uint32_t v) {
    std::uint8_t& f = flags[v];
    if ((f & vflag::subsume) == 0) {
        f |= vflag::subsume;
        stats.inc(stat_id::variables_added);
    }
}

// Two literals go into the watch blocks only, anything else into the arena. A binary clause
// therefore returns invalid_ref, the same value as a failed allocation.
std::uint32_t ksat_solver::new_clause(bool from_input, bool redundant, std::uint32_t glue, std::uint32_t sz,
                                      const std::uint32_t* lits) {
    const std::uint32_t ref = sz == 2 ? new_binary_clause(from_input, redundant, lits[0], lits[1])
                                      : new_large_clause(from_input, redundant, glue, sz, lits);
    const std::uint64_t units_now = watch_store_.stack_data.size();
    // Compacts once the stack is larger than defrag_size and the free share exceeds defrag_lim
    // percent: with a limit of 25 and 10000 units, from 2501 free ones on. Callers must not hold
    // pointers or positions in the stack across this call.
    if (units_now > static_cast<std::uint64_t>(opt.defrag_size) &&
        static_cast<std::uint64_t>(opt.defrag_lim) * units_now / 100 < watch_store_.usable) {
        stats.inc(stat_id::vectors_defrags_needed);
        ksat_defrag_vectors(variables_literals());
    }
    return ref;
}

// The clause exists only as two flagged units, each literal's block naming the other literal.
std::uint32_t ksat_solver::new_binary_clause(bool from_input, bool redundant, std::uint32_t a, std::uint32_t b) {
    ksat_push_vectors(watches[a], make_unit(b, true, redundant));
    ksat_push_vectors(watches[b], make_unit(a, true, redundant));
    if (!redundant) {
        mark_subsume(a >> 1);
        mark_subsume(b >> 1);
    }
    stats.inc(redundant ? stat_id::clauses_redundant : stat_id::clauses_irredundant);
    stats.inc(stat_id::clauses_added);
    // An input clause is part of the original formula and not a derived step, so it returns before
    // the checker and the proof.
    if (from_input) {
        stats.inc(stat_id::clauses_original);
        return invalid_ref;
    }
    if (checking_active()) checker_add_binary(a, b);
    if (proof_active()) {
        proof_import_literal(a);
        proof_import_literal(b);
        proof_add_line();
    }
    return invalid_ref;
}

// Writes the clause into the arena and connects it according to the watching flag. While watching
// is on, lits[0] and lits[1] become the watches as they stand, so the caller has to put suitable
// literals there.
std::uint32_t ksat_solver::new_large_clause(bool from_input, bool redundant, std::uint32_t glue, std::uint32_t sz,
                                            const std::uint32_t* lits) {
    const std::uint32_t ref = ksat_allocate_clause(sz);
    if (ref == invalid_ref) return invalid_ref;
    // The address is computed after the allocation, as the arena may have been relocated by it.
    clause* c = reinterpret_cast<clause*>(arena.data() + ref);
    c->glue = glue;
    c->used = 0;
    c->size = sz;
    c->searched = 2;
    // With tier1 at 2, a clause of glue 2 gets the keep flag and one of glue 3 does not. The
    // assignment also leaves the garbage flag clear.
    c->flags = static_cast<std::uint8_t>((static_cast<std::uint32_t>(opt.tier1) >= glue ? clause::keep_bit : 0) |
                                         (redundant ? clause::redundant_bit : 0));
    std::memcpy(c->lits(), lits, sz * sizeof(std::uint32_t));
    if (watching) {
        ksat_watch_blocking(lits[0], lits[1], ref);
        ksat_watch_blocking(lits[1], lits[0], ref);
    } else {
        const std::uint64_t nlits = variables_literals();
        for (std::uint32_t i = 0; i < sz && lits[i] < nlits; ++i) ksat_push_vectors(watches[lits[i]], make_unit(ref));
    }
    if (!redundant) {
        for (std::uint32_t i = 0; i < sz; ++i) mark_subsume(lits[i] >> 1);
        // Scans over irredundant clauses stop at this reference, so it has to follow each new one.
        last_irredundant = ref;
    } else if (!c->keep() && first_reducible == invalid_ref) {
        // Set only while empty, so it stays at the first redundant clause without the keep flag.
        first_reducible = ref;
    }
    stats.inc(redundant ? stat_id::clauses_redundant : stat_id::clauses_irredundant);
    stats.inc(stat_id::clauses_added);
    if (from_input) {
        stats.inc(stat_id::clauses_original);
        return ref;
    }
    if (checking_active()) checker_add_clause(sz, c->lits());
    if (proof_active()) proof_add_clause(sz, c->lits());
    return ref;
}

// Marks the clause as garbage and updates the counts, but frees no memory and removes no watches.
// Size and literals stay readable, which next_clause and the callers adding clause_rounded depend
// on. A second call would count the clause down twice, so callers test for garbage first.
void ksat_solver::delete_clause(clause* c) {
    const unaligned_u32* lits = c->lits();
    // With an irredundant clause gone, its variables are marked as candidates for elimination
    // again; a redundant clause has no such effect.
    if (!c->redundant())
        for (std::uint32_t i = 0; i < c->size; ++i) mark_eliminate(lits[i] >> 1);
    if (checking_active()) checker_remove_clause(c);
    if (proof_active()) proof_delete_clause(c->size, lits);
    stats.dec(c->redundant() ? stat_id::clauses_redundant : stat_id::clauses_irredundant);
    c->set_flag(clause::garbage_bit, true);
}

// Does only the bookkeeping for a binary clause: marks, checker, proof and counts. The two watch
// units are not touched here, so the caller has to take them out of the blocks.
void ksat_solver::delete_binary(bool redundant, std::uint32_t a, std::uint32_t b) {
    if (!redundant) {
        mark_eliminate(a >> 1);
        mark_eliminate(b >> 1);
    }
    if (checking_active()) {
        std::uint32_t l[2] = {a, b};
        checker_remove_literals(2, l);
    }
    if (proof_active()) {
        // The literals are gathered one by one and form the deleted clause when the line is
        // closed, so both must come before proof_delete_line.
        proof_import_literal(a);
        proof_import_literal(b);
        proof_delete_line();
    }
    stats.dec(redundant ? stat_id::clauses_redundant : stat_id::clauses_irredundant);
    stats.inc(stat_id::clauses_deleted);
}

}  // namespace kis
