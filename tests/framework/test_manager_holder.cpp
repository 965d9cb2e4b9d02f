/*
 * Checks how a manager holder becomes the current one, is replaced and is withdrawn, and what the
 * free logging and parameter functions do with and without it. A manager_holder_scope publishes
 * its holder for as long as it lives, and the newest one still published is the one the free
 * functions reach. Readers take a counted reference, so withdrawing a holder waits for them, up to
 * a limit. The current holder is shared by the whole process, so each test here has to leave none
 * behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"

namespace {

using zk::logs::category_type;
using zk::logs::level_type;

TEST(ManagerHolder, NoHolderDropsLogsAndGivesDefaults) {
    ASSERT_EQ(zk::global_manager_holder(), nullptr);
    int calls = 0;
    zk::logs::log_message(level_type::alert, category_type::core, 0, "f", 1, [&]() -> const char* {
        ++calls;
        return "x";
    });
    // Without a manager the text is not even made.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(zk::logs::would_log(level_type::alert, category_type::core, 0));
    // False is the empty value, not the default from the parameter table, which is true for this
    // parameter.
    EXPECT_FALSE(zk::store::get_bool(zk::store::fw::log_file_enable));
}

TEST(ManagerHolder, NewestPublishedHolderIsCurrent) {
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto older = std::make_unique<zk::manager_holder_scope>();
    older->params().set_string(zk::store::fw::log_file_folder, "older");
    {
        zk::manager_holder_scope newer;
        newer.params().set_string(zk::store::fw::log_file_folder, "newer");
        EXPECT_EQ(zk::global_manager_holder(), newer.ptr());
        EXPECT_EQ(zk::store::get_string(zk::store::fw::log_file_folder), "newer");
    }
    // The newer one died: the older one is current again.
    EXPECT_EQ(zk::global_manager_holder(), older->ptr());
    // The holder is looked up on each call, so the value follows the change of holder at once.
    EXPECT_EQ(zk::store::get_string(zk::store::fw::log_file_folder), "older");
    older.reset();
    EXPECT_EQ(zk::global_manager_holder(), nullptr);
    EXPECT_EQ(zk::store::get_string(zk::store::fw::log_file_folder), "");
}

TEST(ManagerHolder, UnpublishWaitsForReaders) {
    auto holder = std::make_shared<zk::manager_holder>();
    zk::publish_manager_holder(holder);
    // Set once the reader has its reference. Withdrawing the holder earlier could find no reader
    // and would prove nothing.
    std::atomic<bool> taken{false};
    std::thread reader([&] {
        zk::holder_ptr h = zk::global_manager_holder();
        taken = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        h->get_param_manager().init();  // still alive
    });
    while (!taken) std::this_thread::yield();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(zk::unpublish_manager_holder(holder));
    // The reader keeps its reference for 50 ms. Asking for 20 leaves room for the time between
    // taken being set and the clock being read.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
    // The reader's reference and the published one are both gone; just the local one is left.
    EXPECT_EQ(holder.use_count(), 1);
    reader.join();

    // A reader that keeps its reference past the wait: unpublish reports it,
    // and the last reference, wherever it is, destroys the holder.
    zk::publish_manager_holder(holder);
    taken = false;
    std::atomic<bool> release{false};
    std::thread keeper([&] {
        zk::holder_ptr h = zk::global_manager_holder();
        taken = true;
        while (!release) std::this_thread::yield();
        h->get_log_manager().flush_log_file();
    });
    while (!taken) std::this_thread::yield();
    // The keeper lets go only after release is set further down, so this call can return only
    // because its wait is limited.
    EXPECT_FALSE(zk::unpublish_manager_holder(holder, 5));
    EXPECT_EQ(zk::global_manager_holder(), nullptr);
    // Dropped before release is set, so the keeper holds the last reference: its flush still needs
    // a living manager, and the holder is destroyed on its thread.
    holder.reset();
    release = true;
    keeper.join();
}

TEST(ManagerHolder, LoggingAndReadingRaceWithHolderTurnover) {
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            while (!stop) {
                ZK_LOG(level_type::file_only, category_type::core, "zk::test::worker", "worker %d", t);
                bool on = zk::store::get_bool(zk::store::fw::log_file_enable);
                std::string folder = zk::store::get_string(zk::store::fw::log_file_folder);
                // Empty without a holder, "logs" with one. Any other text would come from a holder
                // that is half built or already destroyed.
                EXPECT_TRUE(folder.empty() || folder == "logs");
                if (on) ++reads;
            }
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int cycles = 0;
    // Each round takes the workers through no holder, a, b, a again and no holder.
    while (std::chrono::steady_clock::now() < deadline) {
        zk::manager_holder_scope a;
        a.log().enable_console_output(false);
        auto b = std::make_unique<zk::manager_holder_scope>();
        b->log().enable_console_output(false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        b.reset();  // the newer one dies first
        ++cycles;
    }
    stop = true;
    for (auto& w : workers) w.join();
    // Enough rounds in 400 ms show that withdrawing a holder does not get stuck behind the busy
    // readers.
    EXPECT_GT(cycles, 10);
    // True is read only while a holder is published, so this proves that the workers did meet one.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(zk::global_manager_holder(), nullptr);
}

}  // namespace
