#pragma once
// Work-stealing task scheduler.
//
// Every worker (the creating thread is worker 0) owns a split deque of 8192
// fixed task slots. The owner pushes and pops at the head; a prefix of the
// deque, [tail, split), is shared and thieves take its front with one
// compare-and-swap on the packed word tail_and_split (tail in the high half,
// split in the low half). Idle workers sleep on a tagged lock-free stack and
// are handed a task directly when the owner publishes work. Task metadata:
// 0 free, 1 finished, bit 1 cancelled, bits 2..63 the address of the thief's
// deque while it runs the task (or of the owner's once it blocks on it).
//
// Exceptions: HgTask::Interrupt cancels the sub-tasks of a stolen task; any
// other exception of a stolen task is caught on the thief, kept in the task
// slot and rethrown in the thread that waits for the task.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tarvos/base/hg_numerics.h"

namespace tarvo::cache_aligned {

// Blocks of size + 64 bytes; the object starts at the first 64-byte boundary
// strictly after the block start, the block address is kept just before it.
inline void* alloc(std::size_t size) {
    char* block = static_cast<char*>(::operator new(size + 64));
    char* object = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(block) + 64) & ~std::uintptr_t{63});
    reinterpret_cast<char**>(object)[-1] = block;
    return object;
}
inline void release(void* object) { ::operator delete(reinterpret_cast<char**>(object)[-1]); }

struct Deleter {
    template <typename T>
    void operator()(T* p) const {
        p->~T();
        release(p);
    }
};

template <typename T>
using unique_ptr = std::unique_ptr<T, Deleter>;

template <typename T, typename... Args>
unique_ptr<T> make_unique(Args&&... args) {
    return unique_ptr<T>(new (alloc(sizeof(T))) T(std::forward<Args>(args)...));
}

template <typename T, typename... Args>
std::shared_ptr<T> make_shared(Args&&... args) {
    return std::shared_ptr<T>(new (alloc(sizeof(T))) T(std::forward<Args>(args)...), Deleter());
}

}  // namespace tarvo::cache_aligned

class HgSplitDeque;

class alignas(64) HgTask {
public:
    // Thrown through a stolen task to stop work that was cancelled.
    struct Interrupt {};

    class CallableBase {
    public:
        virtual void run() = 0;
    };

    template <typename F>
    class Callable final : public CallableBase {
    public:
        explicit Callable(F&& f) : functor_(std::forward<F>(f)) {}
        void run() override { functor_(); }

    private:
        std::decay_t<F> functor_;
    };

    static constexpr std::size_t kStorage = 56;
    static constexpr std::size_t kMaxCapture = 48;

    template <typename F>
    void setTaskData(F&& f) {
        using C = Callable<F>;
        static_assert(sizeof(C) <= kStorage, "task captures must fit 48 bytes");
        static_assert(std::is_trivially_destructible_v<std::decay_t<F>>,
                      "task captures must be trivially destructible (capture by reference or plain values)");
        new (storage_) C(std::forward<F>(f));
        metadata.store(0, std::memory_order_relaxed);
    }
    void run() { std::launder(reinterpret_cast<CallableBase*>(storage_))->run(); }

    // A failed task keeps its exception in the slot until the waiter takes it.
    void setError(std::exception_ptr error) {
        reinterpret_cast<void**>(storage_)[0] = nullptr;
        new (storage_ + 8) std::exception_ptr(std::move(error));
    }
    bool hasError() const { return reinterpret_cast<void* const*>(storage_)[0] == nullptr; }
    std::exception_ptr takeError() {
        std::exception_ptr* stored = std::launder(reinterpret_cast<std::exception_ptr*>(storage_ + 8));
        std::exception_ptr error = std::move(*stored);
        stored->~exception_ptr();
        reinterpret_cast<void**>(storage_)[0] = &kNoError;
        return error;
    }

    alignas(8) unsigned char storage_[kStorage];
    std::atomic<std::uint64_t> metadata{0};

private:
    static inline int kNoError = 0;
};
static_assert(sizeof(HgTask) == 64, "a task slot is one cache line");

class alignas(64) HgWorkerSemaphore {
public:
    void acquire();
    void release();

    alignas(64) std::atomic<int> count{0};  // 1 signalled, 0 idle, -1 owner blocked
    alignas(64) std::mutex mutex;
    std::condition_variable condition;
};

class HgTaskScheduler;

class alignas(64) HgSplitDeque {
public:
    static constexpr std::uint32_t kTaskArraySize = 8192;

    struct alignas(64) WorkerBunk {
        alignas(64) std::atomic<int> active_deque_count{0};  // deques offering stealable work
        alignas(64) std::atomic<std::uint64_t> sleeper_top{0};  // low 20 bits: sleeper id + 1; high: tag

        void pushSleeper(HgSplitDeque* deque);
        HgSplitDeque* popSleeper(HgSplitDeque** worker_deques);
        void publishWork(HgSplitDeque* deque);
    };

    enum class Status : int { kEmpty = 0, kStolen = 1, kWork = 2, kOverflown = 3 };

    HgSplitDeque(std::shared_ptr<WorkerBunk> worker_bunk, HgSplitDeque** worker_deques, int owner_id,
                 int num_workers);

    template <typename F>
    void push(F&& f) {
        if (owner_.head >= kTaskArraySize) {
            if (owner_.split_copy < kTaskArraySize && !owner_.all_stolen_copy) shareMore();
            ++owner_.head;
            f();
            return;
        }
        tasks_[owner_.head].setTaskData(std::forward<F>(f));
        ++owner_.head;
        if (owner_.all_stolen_copy) {
            publishFirstTask();
        } else {
            shareMore();
        }
    }

    std::pair<Status, HgTask*> pop();
    void shareMore();
    void runStolenTask(HgTask* task);
    // Waits for a task that pop reported stolen; rethrows the task's exception.
    void waitForTask(HgTask* task, bool rethrow = true);
    HgTask* randomSteal();
    HgTask* steal();

    std::uint32_t getCurrentHead() const { return owner_.head; }
    HgTask* getTask(std::uint32_t i) { return &tasks_[i]; }
    int getNumWorkers() const { return owner_.num_workers; }
    int getOwnerId() const { return owner_.owner_id; }
    std::uint64_t stolenTaskCount() const { return owner_.stolen_run.load(std::memory_order_relaxed); }
    WorkerBunk& bunk() { return *owner_.worker_bunk; }
    HgWorkerSemaphore& semaphore() { return *stealer_.semaphore; }
    bool allStolen() const { return stealer_.all_stolen.load(std::memory_order_acquire); }
    HgTask* takeInjectedTask() { return stealer_.injected_task.exchange(nullptr, std::memory_order_acquire); }
    void injectTask(HgTask* task) { stealer_.injected_task.store(task, std::memory_order_release); }
    // Takes back a task handed to this sleeping worker that it has not taken
    // yet; the worker then finds revokedTask() and goes back to sleep.
    bool revokeInjectedTask(HgTask* task) {
        HgTask* expected = task;
        return stealer_.injected_task.compare_exchange_strong(expected, revokedTask(), std::memory_order_acq_rel,
                                                              std::memory_order_relaxed);
    }
    static HgTask* revokedTask();
    HgTask* currentTask() const { return owner_.current_task; }

private:
    friend struct WorkerBunk;
    void publishFirstTask();
    void markAllStolen();
    void waitBlocking(HgTask* task, HgSplitDeque* thief);
    // Takes a task back from a sleeping worker it was handed to and has not
    // been picked up; true when it is now the caller's.
    bool takeBackInjectedTask(HgTask* task);
    // Waits, without running other work, for a cancelled task that a thief
    // holds (the clean-up after an interrupt).
    void waitForCancelledTask(HgTask* task);
    static bool finished(const HgTask* task) { return task->metadata.load(std::memory_order_acquire) == 1; }

    struct alignas(64) OwnerData {
        std::shared_ptr<WorkerBunk> worker_bunk;  // shared by every deque of the scheduler
        HgSplitDeque** worker_deques = nullptr;   // the scheduler's deques by owner id
        HgRandomGenerator random;                 // reseeded with the owner id
        std::uint32_t head = 0;                   // tasks pushed and not popped; next free slot
        std::uint32_t split_copy = 0;             // owner's copy of the split
        int num_workers = 0;
        int owner_id = 0;
        HgTask* current_task = nullptr;           // stolen task this worker runs, or null
        bool all_stolen_copy = true;              // owner's copy of all_stolen
        // stolen tasks this worker has run (written by the owner, read by anyone)
        std::atomic<std::uint64_t> stolen_run{0};
    };
    struct alignas(64) SplitRequest {
        std::atomic<bool> split_requested{false};  // a thief found nothing to steal
    };
    struct alignas(64) StealerData {
        tarvo::cache_aligned::unique_ptr<HgWorkerSemaphore> semaphore;
        std::atomic<HgTask*> injected_task{nullptr};     // handed over while asleep; null: stop
        std::atomic<std::uint64_t> tail_and_split{0};    // tail << 32 | split
        std::atomic<bool> all_stolen{true};              // nothing stealable
    };
    struct alignas(64) SleeperData {
        std::atomic<HgSplitDeque*> next_sleeper{nullptr};
        int sleeper_id = 0;
    };

    OwnerData owner_;
    SplitRequest split_request_;
    StealerData stealer_;
    SleeperData sleeper_;
    HgTask tasks_[kTaskArraySize];
};

class alignas(64) HgTaskScheduler {
public:
    explicit HgTaskScheduler(int num_workers);

    // Creates the calling thread's scheduler when it has none (0: (processors + 1) / 2 workers).
    static void initScheduler(int num_workers = 0);
    static bool hasScheduler();
    static int getNumWorkers();
    static HgSplitDeque* getThisWorkerDeque();
    static void shutdownWorkers(bool blocking = false);
    // Stolen tasks run so far by the workers of the calling thread's
    // scheduler other than the calling thread's own (0 without a scheduler).
    static std::uint64_t tasksRunByOtherWorkers();

    struct Handle {
        HgTaskScheduler* scheduler = nullptr;
        bool is_owner = false;
        void release();
        ~Handle() { release(); }
    };

private:
    static void runWorker(int worker_id, HgTaskScheduler* scheduler);
    friend struct Handle;

    std::atomic<int> reference_count{0};
    std::atomic<bool> stopped{false};
    std::shared_ptr<HgSplitDeque::WorkerBunk> worker_bunk;
    std::vector<tarvo::cache_aligned::unique_ptr<HgSplitDeque>> worker_deques;
    std::vector<HgSplitDeque*> deque_pointers;
    std::vector<std::thread> worker_threads;
};

// Shuts the calling thread's scheduler down and releases it; the next run creates a new one.
void resetGlobalScheduler(bool blocking = false);

namespace tarvo::parallel {

int max_threads();
// Half the hardware threads (rounded up), the worker count when none is asked
// for; read from the system once per process.
int default_threads();

class TaskGroup {
public:
    TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup();

    template <typename F>
    void spawn(F&& f) const {
        deque_->push(std::forward<F>(f));
    }
    // Runs or waits for every task of the group; rethrows the first failure.
    void taskWait() const;
    void cancel() const;

private:
    HgSplitDeque* deque_;
    std::uint32_t start_head_;
};

template <typename F>
void for_each(int start, int end, F&& f, int grain_size = 1) {
    if (end - start <= grain_size) {
        f(start, end);
        return;
    }
    TaskGroup tg;
    do {
        int split = (start + end) / 2;
        tg.spawn([split, end, grain_size, &f]() { for_each(split, end, f, grain_size); });
        end = split;
    } while (end - start > grain_size);
    f(start, end);
    tg.taskWait();
}

}  // namespace tarvo::parallel
