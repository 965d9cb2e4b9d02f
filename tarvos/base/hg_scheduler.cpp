/*
 * Runs fork-join tasks on a work-stealing pool in which the creating thread is worker 0. Thieves
 * take shared tasks from the low end of a deque while its owner pops from the top. Idle workers
 * sleep in a bunk and get a task through an injection slot and a semaphore. A task's metadata word
 * is 0 while untouched; bit 0 means finished, bit 1 cancelled, and the higher bits hold the
 * address of the deque that runs it or sleeps until it ends. A TaskGroup covers a stretch of one
 * deque and collects it before it ends.
 */
#include "tarvos/base/hg_scheduler.h"

#include <chrono>
#include <thread>

namespace {

// Null in a thread that is not a worker, which makes getNumWorkers return 0 there.
thread_local HgSplitDeque* g_current_deque = nullptr;
thread_local HgTaskScheduler::Handle g_scheduler_handle;

inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

using Clock = std::chrono::steady_clock;

// Busy-waiting. A waiting thread spins on the pause instruction for a short
// while, which covers the usual gaps between the parallel phases of a solve;
// after that it yields its core to the operating system between two checks.
// On a machine with more runnable threads than cores a spinner would
// otherwise hold the core, for its whole time slice, that the thread with the
// work (or the one that will publish the next task) is waiting for; on an
// idle machine a yield returns at once and the wait stays a spin.
constexpr auto kPauseSpinTime = std::chrono::microseconds(50);

// Goes from pausing to yielding once and stays there, so a new search needs a fresh object, as in
// runWorker after it found work.
class SpinWait {
public:
    explicit SpinWait(Clock::time_point start) : start_(start) {}
    // One wait between two checks of the awaited condition.
    void wait() {
        if (yielding_) {
            std::this_thread::yield();
            return;
        }
        cpuPause();
        count();
    }
    // Between two failed steal attempts: no wait at first (a stealing pass
    // goes over the deques back to back), a yield later.
    void relax() {
        if (yielding_) {
            std::this_thread::yield();
            return;
        }
        count();
    }
    bool yielding() const { return yielding_; }

private:
    Clock::time_point start_;
    std::uint32_t pauses_ = 0;
    bool yielding_ = false;

    void count() {
        // The clock is read on every 64th call, as a read costs more than a pause; the switch can
        // come up to 63 calls late.
        if ((++pauses_ & 63) == 0 && Clock::now() - start_ > kPauseSpinTime) yielding_ = true;
    }
};

// The shared word holds tail in the high half and split in the low half: tail 3 and split 8 give
// 0x0000000300000008. Tasks below tail are taken, those from tail up to split can be stolen, and
// those from split up to head are private to the owner.
constexpr std::uint64_t kSplitMask = 0xffffffffull;
// The low 20 bits of sleeper_top hold a worker id plus one, 0 for an empty stack; the bits above
// hold a tag raised by each push and pop. Worker 4 with tag 3 is 0x300005. Without the tag, a pop
// with an outdated link could succeed after the same sleeper had left and come back.
constexpr std::uint64_t kSleeperMask = 0xfffffull;
constexpr std::uint64_t kSleeperTagStep = 0x100000ull;

inline std::uint32_t tailOf(std::uint64_t w) { return static_cast<std::uint32_t>(w >> 32); }
inline std::uint32_t splitOf(std::uint64_t w) { return static_cast<std::uint32_t>(w & kSplitMask); }
inline std::uint64_t packTailSplit(std::uint32_t tail, std::uint32_t split) {
    return (static_cast<std::uint64_t>(tail) << 32) | split;
}
// Masks off the finished and cancelled bits, which relies on a deque's address having its two low
// bits clear.
inline HgSplitDeque* dequeOf(std::uint64_t metadata) {
    return reinterpret_cast<HgSplitDeque*>(static_cast<std::uintptr_t>(metadata & ~std::uint64_t{3}));
}

}  // namespace

// ----- semaphore -----

void HgWorkerSemaphore::acquire() {
    // count is 1 with a token present, 0 without one and -1 once a waiter has announced that it
    // will sleep. Tokens do not add up: two releases before an acquire leave one.
    int expected = 1;
    if (count.compare_exchange_strong(expected, 0, std::memory_order_acquire, std::memory_order_relaxed)) return;
    const auto spin_start = Clock::now();
    SpinWait spin(spin_start);
    // Polls in passes of 10, 20, 40 and so on, reads the clock after each pass and goes on to
    // sleep after about 5 ms.
    for (int pass = 10;; pass = spin.yielding() ? 1 : 2 * pass) {
        for (int i = 0; i < pass; ++i) {
            if (count.load(std::memory_order_relaxed) == 1) {
                expected = 1;
                if (count.compare_exchange_weak(expected, 0, std::memory_order_acquire, std::memory_order_relaxed))
                    return;
            }
            spin.wait();
            // Once yielding, the time limit is looked at after every yield:
            // with more runnable threads than cores one yield can last a
            // whole time slice, and a pass of yields far beyond the limit.
            if (spin.yielding()) break;
        }
        if (Clock::now() - spin_start > std::chrono::milliseconds(5)) break;
    }
    // The mutex is taken before -1 is announced. A release that sees -1 then has to wait for the
    // mutex, which the waiter gives up inside wait, so the notification cannot fall between the
    // check and the sleep.
    std::unique_lock<std::mutex> lock(mutex);
    int previous = count.exchange(-1, std::memory_order_acq_rel);
    // A previous 1 means that a token came in just before the announcement, so there is nothing to
    // wait for. The store below uses up the token in both cases.
    if (previous != 1) condition.wait(lock, [this]() { return count.load(std::memory_order_acquire) == 1; });
    count.store(0, std::memory_order_relaxed);
}

void HgWorkerSemaphore::release() {
    int previous = count.exchange(1, std::memory_order_acq_rel);
    if (previous < 0) {
        std::lock_guard<std::mutex> lock(mutex);
        condition.notify_one();
    }
}

// ----- worker bunk -----

void HgSplitDeque::WorkerBunk::pushSleeper(HgSplitDeque* deque) {
    std::uint64_t top = sleeper_top.load(std::memory_order_relaxed);
    for (;;) {
        std::uint64_t top_id = top & kSleeperMask;
        HgSplitDeque* next = top_id ? deque->owner_.worker_deques[top_id - 1] : nullptr;
        // Written again on each retry, because a failed exchange reloads top. The release order
        // below makes the link visible to the thread that pops it.
        deque->sleeper_.next_sleeper.store(next, std::memory_order_relaxed);
        std::uint64_t new_top = ((top & ~kSleeperMask) + kSleeperTagStep) |
                                static_cast<std::uint64_t>(deque->sleeper_.sleeper_id + 1);
        if (sleeper_top.compare_exchange_weak(top, new_top, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

HgSplitDeque* HgSplitDeque::WorkerBunk::popSleeper(HgSplitDeque** worker_deques) {
    std::uint64_t top = sleeper_top.load(std::memory_order_acquire);
    for (;;) {
        std::uint64_t top_id = top & kSleeperMask;
        if (top_id == 0) return nullptr;
        HgSplitDeque* sleeper = worker_deques[top_id - 1];
        // Another thread may pop this sleeper meanwhile and change its link. The tag has then
        // moved on and the exchange fails, so an outdated link is not installed.
        HgSplitDeque* next = sleeper->sleeper_.next_sleeper.load(std::memory_order_relaxed);
        std::uint64_t next_id = next ? static_cast<std::uint64_t>(next->sleeper_.sleeper_id + 1) : 0;
        std::uint64_t new_top = ((top & ~kSleeperMask) + kSleeperTagStep) | next_id;
        if (sleeper_top.compare_exchange_weak(top, new_top, std::memory_order_acq_rel, std::memory_order_acquire)) {
            sleeper->sleeper_.next_sleeper.store(nullptr, std::memory_order_relaxed);
            return sleeper;
        }
    }
}

// Hands shared tasks of this deque to sleeping workers until either runs out. The owner claims a
// task for a sleeper by raising tail, as a thief would; a sleeper left without a task goes back
// into the bunk.
void HgSplitDeque::WorkerBunk::publishWork(HgSplitDeque* deque) {
    HgSplitDeque* sleeper = popSleeper(deque->owner_.worker_deques);
    while (sleeper) {
        if (!deque->owner_.all_stolen_copy) {
            std::uint64_t word = deque->stealer_.tail_and_split.fetch_add(std::uint64_t{1} << 32,
                                                                          std::memory_order_acq_rel);
            std::uint32_t t = tailOf(word);
            if (t != deque->owner_.split_copy) {
                // Inject first, release second: the woken worker looks into its slot right after
                // acquire.
                sleeper->injectTask(&deque->tasks_[t]);
                sleeper->semaphore().release();
                // The last shared task is gone. With no private ones above it (head equals split)
                // the whole deque is taken and has to leave the active count.
                if (t == deque->owner_.split_copy - 1) {
                    if (deque->owner_.head == deque->owner_.split_copy) deque->markAllStolen();
                    return;
                }
                sleeper = popSleeper(deque->owner_.worker_deques);
                continue;
            }
            // Nothing was left, and tail now stands one past split. Thieves change the word just
            // while tail is below split, so a plain store can put tail back.
            deque->stealer_.tail_and_split.store(packTailSplit(t, deque->owner_.split_copy), std::memory_order_relaxed);
        }
        // No task for this sleeper.
        if (!deque->owner_.all_stolen_copy && deque->owner_.head == deque->owner_.split_copy) deque->markAllStolen();
        pushSleeper(sleeper);
        return;
    }
}

// ----- split deque -----

HgSplitDeque::HgSplitDeque(std::shared_ptr<WorkerBunk> worker_bunk, HgSplitDeque** worker_deques, int owner_id,
                           int num_workers) {
    owner_.worker_bunk = std::move(worker_bunk);
    owner_.worker_deques = worker_deques;
    owner_.owner_id = owner_id;
    owner_.num_workers = num_workers;
    owner_.random.reseed(static_cast<std::uint32_t>(owner_id));
    sleeper_.sleeper_id = owner_id;
    stealer_.semaphore = tarvo::cache_aligned::make_unique<HgWorkerSemaphore>();
}

// all_stolen_copy is the owner's private flag, all_stolen the one that thieves read. Callers come
// here with the copy still false; a second call for the same opening would lower
// active_deque_count twice.
void HgSplitDeque::markAllStolen() {
    owner_.all_stolen_copy = true;
    stealer_.all_stolen.store(true, std::memory_order_release);
    owner_.worker_bunk->active_deque_count.fetch_sub(1, std::memory_order_relaxed);
}

// Opens a deque with no shared tasks left by sharing just the newest one: head 5 gives tail 4 and
// split 5.
void HgSplitDeque::publishFirstTask() {
    // Nothing was shared: no thief can be active on this deque.
    stealer_.tail_and_split.store(packTailSplit(owner_.head - 1, owner_.head), std::memory_order_release);
    // Comes after the word above, so a thief that reads false here with acquire order also sees
    // the new tail and split.
    stealer_.all_stolen.store(false, std::memory_order_release);
    owner_.split_copy = owner_.head;
    owner_.all_stolen_copy = false;
    split_request_.split_requested.store(false, std::memory_order_relaxed);
    int previous = owner_.worker_bunk->active_deque_count.fetch_add(1, std::memory_order_relaxed);
    // With 4 workers, the fourth deque to become active finds 3 here and wakes nobody, as no
    // worker is left without tasks of its own.
    if (previous < owner_.num_workers - 1) owner_.worker_bunk->publishWork(this);
}

// Raises split to head, so that private tasks can be stolen. Does nothing while the active count
// equals the number of workers and no thief has asked.
void HgSplitDeque::shareMore() {
    bool requested = split_request_.split_requested.load(std::memory_order_relaxed);
    if (owner_.worker_bunk->active_deque_count.load(std::memory_order_relaxed) == owner_.num_workers && !requested)
        return;
    std::uint32_t new_split = std::min(owner_.head, kTaskArraySize);
    // Changes the low half alone, so tail moves made by thieves at the same moment survive. From
    // split 2 to 5: 2 ^ 5 is 7, and 2 ^ 7 is 5.
    stealer_.tail_and_split.fetch_xor(static_cast<std::uint64_t>(owner_.split_copy ^ new_split),
                                      std::memory_order_release);
    owner_.split_copy = new_split;
    // The thief that asked is awake and searching, so no sleeper is woken.
    if (requested) {
        split_request_.split_requested.store(false, std::memory_order_relaxed);
        return;
    }
    owner_.worker_bunk->publishWork(this);
}

// Takes the newest task. On kStolen head stays where it is, because the caller has to wait for
// that task and the wait lowers head. kOverflown accounts for a push beyond the array, which has
// no slot to return.
std::pair<HgSplitDeque::Status, HgTask*> HgSplitDeque::pop() {
    if (owner_.head == 0) return {Status::kEmpty, nullptr};
    if (owner_.head > kTaskArraySize) {
        --owner_.head;
        return {Status::kOverflown, nullptr};
    }
    if (owner_.all_stolen_copy) return {Status::kStolen, &tasks_[owner_.head - 1]};
    if (owner_.head == owner_.split_copy) {
        std::uint32_t tail = tailOf(stealer_.tail_and_split.load(std::memory_order_acquire));
        if (tail == owner_.split_copy) {
            markAllStolen();
            return {Status::kStolen, &tasks_[owner_.head - 1]};
        }
        std::uint32_t old_split = owner_.split_copy;
        // No private task is left, so the owner takes back the upper half of the shared ones:
        // split 8 and tail 4 give split 6, and tasks 6 and 7 become private. Thieves may raise
        // tail meanwhile, so the word returned by the subtraction decides, not the earlier read.
        std::uint32_t new_split = (old_split + tail) / 2;
        owner_.split_copy = new_split;
        std::uint64_t word =
            stealer_.tail_and_split.fetch_sub(static_cast<std::uint64_t>(old_split - new_split), std::memory_order_acq_rel);
        tail = tailOf(word);
        // Thieves took the last shared task before split came down.
        if (tail == old_split) {
            markAllStolen();
            return {Status::kStolen, &tasks_[owner_.head - 1]};
        }
        // Thieves got past the new split, for example tail 7 with split 6. That already stops
        // them, so a plain store can divide the rest again: (8 + 7) / 2 is 7, which leaves task 7
        // to the owner.
        if (tail > new_split) {
            std::uint32_t split = (old_split + tail) / 2;
            stealer_.tail_and_split.store(packTailSplit(tail, split), std::memory_order_relaxed);
            owner_.split_copy = split;
        }
    }
    --owner_.head;
    if (owner_.head == 0) {
        // The task being returned was the last one, so the deque leaves the active count until
        // publishFirstTask opens it again.
        if (!owner_.all_stolen_copy) markAllStolen();
    } else if (owner_.head != owner_.split_copy) {
        shareMore();
    }
    return {Status::kWork, &tasks_[owner_.head]};
}

// Claims the oldest shared task by raising tail. The exchange compares the whole word, so it also
// fails when the owner has moved split, and both bounds are then read again.
HgTask* HgSplitDeque::steal() {
    if (stealer_.all_stolen.load(std::memory_order_acquire)) return nullptr;
    std::uint64_t word = stealer_.tail_and_split.load(std::memory_order_relaxed);
    std::uint32_t t = tailOf(word), s = splitOf(word);
    while (t < s) {
        if (stealer_.tail_and_split.compare_exchange_weak(word, word + (std::uint64_t{1} << 32),
                                                          std::memory_order_acquire, std::memory_order_relaxed))
            return &tasks_[t];
        t = tailOf(word);
        s = splitOf(word);
    }
    // Nothing is shared at the moment, so ask the owner to raise split. With tail at the end of
    // the array there is nothing more to share. The load first avoids writing to a flag that is
    // already set.
    if (t < kTaskArraySize && !split_request_.split_requested.load(std::memory_order_relaxed))
        split_request_.split_requested.store(true, std::memory_order_relaxed);
    return nullptr;
}

HgTask* HgSplitDeque::randomSteal() {
    std::uint32_t sup = static_cast<std::uint32_t>(owner_.num_workers - 1);
    std::uint32_t r = sup <= 1 ? 0 : owner_.random.drawBelow(sup, hg_detail::bitLength(sup - 1));
    // Skips the caller's own deque: with 4 workers and owner 2, the draws 0, 1, 2 become victims
    // 0, 1, 3. Needs at least two workers, since a lone worker 0 would get index 1.
    int victim = static_cast<int>(r) < owner_.owner_id ? static_cast<int>(r) : static_cast<int>(r) + 1;
    return owner_.worker_deques[victim]->steal();
}

// Enters this deque into the task's metadata, runs the task unless it was cancelled, marks it
// finished and wakes a sleeping waiter. Calls nest when the task itself waits and steals, so
// current_task is saved and restored.
void HgSplitDeque::runStolenTask(HgTask* task) {
    HgTask* previous_task = owner_.current_task;
    std::uint32_t previous_head = owner_.head;
    owner_.current_task = task;
    const std::uint64_t self = reinterpret_cast<std::uintptr_t>(this);
    std::uint64_t previous = task->metadata.load(std::memory_order_relaxed);
    while (!task->metadata.compare_exchange_weak(previous, previous | self, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed)) {
    }
    if (previous == 0) {
        // A load and a store are enough while the deque's own thread is the sole writer; other
        // threads just read the count.
        owner_.stolen_run.store(owner_.stolen_run.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        try {
            task->run();
        } catch (const HgTask::Interrupt&) {
            // Cancel and collect everything this task pushed.
            std::uint32_t end = std::min(owner_.head, kTaskArraySize);
            for (std::uint32_t i = previous_head; i < end; ++i)
                tasks_[i].metadata.fetch_or(2, std::memory_order_acq_rel);
            // Tasks popped here are dropped unrun. Stolen ones have to be waited for, because
            // their thieves still use the slots, and that wait is what lowers head for them.
            while (owner_.head > previous_head) {
                auto [status, sub_task] = pop();
                if (status == Status::kStolen) waitForCancelledTask(sub_task);
            }
        } catch (...) {
            task->setError(std::current_exception());
        }
    }
    // The owner may go on once it sees 1, so the error is stored before this and task is not
    // touched after it. An address other than this one belongs to a waiter that entered itself in
    // waitBlocking and needs a token.
    std::uint64_t before_finish = task->metadata.exchange(1, std::memory_order_acq_rel);
    HgSplitDeque* waiter = dequeOf(before_finish);
    if (waiter != this) waiter->semaphore().release();
    owner_.current_task = previous_task;
    // The enclosing task was cancelled while this one ran. The interrupt is thrown last, after the
    // waiter has been served and current_task restored.
    if (previous_task && (previous_task->metadata.load(std::memory_order_relaxed) & 2)) throw HgTask::Interrupt();
}

// Puts this deque's address in place of the thief's, so that the finishing thief knows whom to
// wake. The mutex is held from before the swap until wait, so the wake-up cannot be lost.
void HgSplitDeque::waitBlocking(HgTask* task, HgSplitDeque* thief) {
    HgWorkerSemaphore& sem = semaphore();
    std::unique_lock<std::mutex> lock(sem.mutex);
    // Xor with this value turns the thief's address into this one's and leaves the cancelled bit
    // alone. The thief's address must already be in the word.
    const std::uint64_t swap_bits = reinterpret_cast<std::uintptr_t>(thief) ^ reinterpret_cast<std::uintptr_t>(this);
    std::uint64_t previous = task->metadata.load(std::memory_order_acquire);
    while (!(previous & 1) && !task->metadata.compare_exchange_weak(previous, previous ^ swap_bits,
                                                                    std::memory_order_acq_rel,
                                                                    std::memory_order_acquire)) {
    }
    // Finished before the swap: the thief found its own address and released nobody, so there is
    // no token to use up.
    if (previous & 1) return;
    int old = sem.count.exchange(-1, std::memory_order_acq_rel);
    if (old != 1) sem.condition.wait(lock, [&sem]() { return sem.count.load(std::memory_order_acquire) == 1; });
    sem.count.store(0, std::memory_order_relaxed);
}

// Serves as a marker by its address: runWorker compares against it and does not run it. Null could
// not do this, as it ends the worker loop.
HgTask* HgSplitDeque::revokedTask() {
    static HgTask revoked;
    return &revoked;
}

// True when the task still lay in another worker's injection slot, so the caller now has it to
// itself. On false the callers wait for a thief to enter its address or finish.
bool HgSplitDeque::takeBackInjectedTask(HgTask* task) {
    for (int i = 0; i < owner_.num_workers; ++i) {
        HgSplitDeque* other = owner_.worker_deques[i];
        if (other != this && other->revokeInjectedTask(task)) return true;
    }
    return false;
}

// Waits without stealing or running other tasks, for use while an interrupt unwinds. An error of
// the task is taken and dropped.
void HgSplitDeque::waitForCancelledTask(HgTask* task) {
    std::uint64_t m = task->metadata.load(std::memory_order_acquire);
    if ((m == 0 || m == 2) && takeBackInjectedTask(task)) {
        // Cancelled and not started: it is dropped.
        task->metadata.store(1, std::memory_order_release);
        m = 1;
    }
    while (m == 0 || m == 2) {
        cpuPause();
        m = task->metadata.load(std::memory_order_acquire);
    }
    if (m != 1) {
        HgSplitDeque* thief = dequeOf(m);
        const auto start = Clock::now();
        SpinWait spin(start);
        for (int pass = 16; !finished(task); pass = spin.yielding() ? 1 : 2 * pass) {
            for (int i = 0; i < pass && !finished(task); ++i) {
                spin.wait();
                if (spin.yielding()) break;  // the time limit after every yield
            }
            if (Clock::now() - start > std::chrono::milliseconds(5)) break;
        }
        if (!finished(task)) waitBlocking(task, thief);
    }
    --owner_.head;
    if (!owner_.all_stolen_copy) markAllStolen();
    if (task->hasError()) task->takeError();
}

// Gets a stolen task finished and lowers head past it. It tries to take the task back from a
// sleeper, then steals from the thief, then steals at random for about 5 ms, and at last blocks.
// With rethrow false the task's error is dropped.
void HgSplitDeque::waitForTask(HgTask* task, bool rethrow) {
    std::uint64_t m = task->metadata.load(std::memory_order_acquire);
    if (m == 0 && takeBackInjectedTask(task)) {
        // A task handed to a sleeping worker that has not woken up yet is
        // taken back and run here: this worker has nothing else to do, and
        // on a busy machine the woken worker may wait milliseconds for a core.
        try {
            task->run();
        } catch (...) {
            // Stored rather than passed on, so that head is lowered before the error is rethrown
            // at the end.
            task->setError(std::current_exception());
        }
        task->metadata.store(1, std::memory_order_release);
        m = 1;
    }
    // The thief enters its address right after the steal.
    while (m == 0 || m == 2) {
        cpuPause();
        m = task->metadata.load(std::memory_order_acquire);
    }
    if (m != 1) {
        HgSplitDeque* thief = dequeOf(m);
        try {
            // The thief's deque may hold subtasks of the awaited task, so running them can bring
            // its end closer. This is skipped for a task already seen as cancelled.
            if (!(m & 2)) {
                while (!finished(task) && !thief->allStolen()) {
                    HgTask* t = thief->steal();
                    if (!t) break;
                    runStolenTask(t);
                }
            }
            if (!finished(task)) {
                const auto start = Clock::now();
                SpinWait spin(start);
                // With 4 workers the passes allow 48, 96, 192 attempts and so on while still
                // spinning.
                int pass = 16 * owner_.num_workers - 16;
                bool done = false;
                while (!done) {
                    for (int i = 0; i < pass; ++i) {
                        if (finished(task)) {
                            done = true;
                            break;
                        }
                        if (HgTask* t = randomSteal()) {
                            runStolenTask(t);
                        } else {
                            spin.relax();
                            if (spin.yielding()) break;  // the time limit after every yield
                        }
                    }
                    if (Clock::now() - start > std::chrono::milliseconds(5)) break;
                    pass = spin.yielding() ? 1 : (pass > 0 ? pass * 2 : 1);
                }
            }
        } catch (const HgTask::Interrupt&) {
            // This worker's own enclosing task was cancelled: wait for the task, then pass the interrupt on.
            if (!finished(task)) waitBlocking(task, thief);
            // head has to come down before the interrupt leaves, or the collecting loops in
            // runStolenTask and ~TaskGroup would meet this task again.
            --owner_.head;
            if (!owner_.all_stolen_copy) markAllStolen();
            if (task->hasError()) task->takeError();
            throw;
        }
        if (!finished(task)) waitBlocking(task, thief);
    }
    --owner_.head;
    // Thieves work from the low end, so whatever lies below a stolen task is stolen too. Tasks
    // pushed while helping may have reopened the deque, which is why the flag can be false here.
    if (!owner_.all_stolen_copy) markAllStolen();
    if (task->hasError()) {
        std::exception_ptr error = task->takeError();
        if (rethrow) std::rethrow_exception(error);
    }
}

// ----- scheduler -----

HgTaskScheduler::HgTaskScheduler(int num_workers) {
    worker_bunk = tarvo::cache_aligned::make_shared<HgSplitDeque::WorkerBunk>();
    // Sized before the deques are made, because they keep the raw data() pointer, which a later
    // resize could leave dangling. The threads start last, when the table is filled.
    deque_pointers.resize(num_workers);
    worker_deques.reserve(num_workers);
    for (int i = 0; i < num_workers; ++i) {
        worker_deques.push_back(
            tarvo::cache_aligned::make_unique<HgSplitDeque>(worker_bunk, deque_pointers.data(), i, num_workers));
        deque_pointers[i] = worker_deques.back().get();
    }
    g_current_deque = deque_pointers[0];
    worker_threads.reserve(num_workers - 1);
    // One reference for each worker thread and one for the creating thread.
    reference_count.store(num_workers, std::memory_order_relaxed);
    for (int i = 1; i < num_workers; ++i) worker_threads.emplace_back(&HgTaskScheduler::runWorker, i, this);
}

void HgTaskScheduler::initScheduler(int num_workers) {
    // A thread that already has a scheduler keeps it, whatever num_workers says.
    if (g_scheduler_handle.scheduler) return;
    if (num_workers <= 0) num_workers = tarvo::parallel::default_threads();
    if (num_workers <= 0) num_workers = 1;
    g_scheduler_handle.is_owner = true;
    g_scheduler_handle.scheduler = new (tarvo::cache_aligned::alloc(sizeof(HgTaskScheduler))) HgTaskScheduler(num_workers);
}

bool HgTaskScheduler::hasScheduler() { return g_scheduler_handle.scheduler != nullptr; }

std::uint64_t HgTaskScheduler::tasksRunByOtherWorkers() {
    HgTaskScheduler* scheduler = g_scheduler_handle.scheduler;
    if (!scheduler) return 0;
    std::uint64_t total = 0;
    for (HgSplitDeque* deque : scheduler->deque_pointers)
        if (deque != g_current_deque) total += deque->stolenTaskCount();
    return total;
}

int HgTaskScheduler::getNumWorkers() { return g_current_deque ? g_current_deque->getNumWorkers() : 0; }

HgSplitDeque* HgTaskScheduler::getThisWorkerDeque() { return g_current_deque; }

// Sleeps in the bunk, runs the injected task, then steals until a pass fails with no deque active
// or about 1 ms has gone by without work, and starts over.
void HgTaskScheduler::runWorker(int worker_id, HgTaskScheduler* scheduler) {
    g_scheduler_handle.scheduler = scheduler;
    g_scheduler_handle.is_owner = false;
    if (!scheduler->stopped.load(std::memory_order_acquire)) {
        HgSplitDeque* deque = scheduler->deque_pointers[worker_id];
        g_current_deque = deque;
        const int n = deque->getNumWorkers();
        for (;;) {
            // Comes before acquire, since publishWork finds idle workers through the bunk.
            deque->bunk().pushSleeper(deque);
            deque->semaphore().acquire();
            HgTask* task = deque->takeInjectedTask();
            // shutdownWorkers injects null to end the loop.
            if (!task) break;
            // A revoked task was run by its waiter; the work it belonged to
            // may still have tasks to steal.
            if (task != HgSplitDeque::revokedTask()) deque->runStolenTask(task);
            auto search_start = Clock::now();
            SpinWait spin(search_start);
            int pass = 16 * (n - 1);
            for (;;) {
                bool ran = false;
                for (int i = 0; i < pass; ++i) {
                    if (HgTask* t = deque->randomSteal()) {
                        deque->runStolenTask(t);
                        ran = true;
                        break;
                    }
                    spin.relax();
                    if (spin.yielding()) break;  // the time limit after every yield
                }
                if (ran) {
                    // Work was found, so the time limit, the spinning and the pass length start
                    // afresh.
                    search_start = Clock::now();
                    spin = SpinWait(search_start);
                    pass = 16 * (n - 1);
                    continue;
                }
                if (deque->bunk().active_deque_count.load(std::memory_order_relaxed) == 0 ||
                    Clock::now() - search_start > std::chrono::milliseconds(1))
                    break;
                pass = spin.yielding() ? 1 : 2 * pass;
            }
            // Catches a stop that came during the search, before the worker goes back to sleep.
            if (scheduler->stopped.load(std::memory_order_acquire)) break;
        }
        g_current_deque = nullptr;
    }
    g_scheduler_handle.release();
}

void HgTaskScheduler::shutdownWorkers(bool blocking) {
    HgTaskScheduler* scheduler = g_scheduler_handle.scheduler;
    if (!scheduler) return;
    // The exchange lets one caller through, so the threads are not joined or detached twice.
    if (scheduler->stopped.exchange(true, std::memory_order_acq_rel)) return;
    for (HgSplitDeque* deque : scheduler->deque_pointers) {
        deque->injectTask(nullptr);
        deque->semaphore().release();
    }
    if (blocking && g_scheduler_handle.is_owner) {
        // A std::thread that is still joinable must not be destroyed, so threads that are not
        // joined are detached. A worker does not join, as it would wait for itself.
        for (std::thread& t : scheduler->worker_threads) t.join();
    } else {
        for (std::thread& t : scheduler->worker_threads) t.detach();
    }
}

void HgTaskScheduler::Handle::release() {
    if (!scheduler) return;
    // shutdownWorkers finds the scheduler through the thread's handle, so the field is cleared
    // after that call and the local copy serves the steps that follow.
    HgTaskScheduler* s = scheduler;
    if (is_owner) {
        shutdownWorkers(false);
        g_current_deque = nullptr;
    }
    scheduler = nullptr;
    is_owner = false;
    // The last reference may be dropped by a worker after the owner has left. The object was
    // constructed in separately allocated memory, so its destructor and the release of that memory
    // are two calls.
    if (s->reference_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        s->~HgTaskScheduler();
        tarvo::cache_aligned::release(s);
    }
}

void resetGlobalScheduler(bool blocking) {
    if (!g_scheduler_handle.scheduler) return;
    // Comes first so that blocking takes effect: the shutdown inside release then returns at once,
    // as stopped is already set.
    HgTaskScheduler::shutdownWorkers(blocking);
    g_scheduler_handle.release();
}

namespace tarvo::parallel {

int max_threads() { return HgTaskScheduler::getNumWorkers(); }

int default_threads() {
    // Half the hardware threads, rounded up: 8 gives 4 and 1 gives 1. An unknown count is reported
    // as 0 and gives 0, which initScheduler turns into 1.
    static const int count = static_cast<int>((std::thread::hardware_concurrency() + 1) / 2);
    return count;
}

// A thread without a scheduler gets one of its own (default worker count)
// rather than dereferencing a missing deque.
static HgSplitDeque* currentDequeOrNew() {
    if (!g_current_deque) HgTaskScheduler::initScheduler();
    return g_current_deque;
}

// Tasks pushed from here on lie at or above start_head_, which is how the group tells them from
// those of an enclosing group.
TaskGroup::TaskGroup() : deque_(currentDequeOrNew()), start_head_(deque_->getCurrentHead()) {}

void TaskGroup::taskWait() const {
    // Collects the newest task first until head is back at the start. kOverflown needs no action,
    // as pop has already lowered head.
    while (deque_->getCurrentHead() > start_head_) {
        auto [status, task] = deque_->pop();
        if (status == HgSplitDeque::Status::kStolen) {
            deque_->waitForTask(task);
        } else if (status == HgSplitDeque::Status::kWork) {
            // A nonzero word here means that the task was cancelled, so it is dropped unrun.
            if (task->metadata.load(std::memory_order_relaxed) == 0) task->run();
        }
    }
}

void TaskGroup::cancel() const {
    // Pushes beyond the array have no slot, hence the cap. The bit keeps tasks that have not
    // started from running; one already running is interrupted when a stolen task nested in it
    // ends.
    std::uint32_t end = std::min(deque_->getCurrentHead(), HgSplitDeque::kTaskArraySize);
    for (std::uint32_t i = start_head_; i < end; ++i)
        deque_->getTask(i)->metadata.fetch_or(2, std::memory_order_acq_rel);
}

// Cancels what is left and collects it without running popped tasks; leaving earlier would let
// thieves work for a group that is gone. waitForTask lowers head before it passes an interrupt on,
// so the loop still advances after the catch.
TaskGroup::~TaskGroup() {
    cancel();
    while (deque_->getCurrentHead() > start_head_) {
        try {
            auto [status, task] = deque_->pop();
            if (status == HgSplitDeque::Status::kStolen) deque_->waitForTask(task, false);
        } catch (...) {
            // An interrupt of the enclosing task while waiting: keep collecting.
        }
    }
}

}  // namespace tarvo::parallel
