// Event dispatcher, timers and message queue units.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "framework/events/dispatcher.h"
#include "framework/threads/thread_manager.h"
#include "tests/framework_platform/log_capture.h"

namespace {

using zk::events::dispatcher;
using zk::events::message_queue_unit;
using zk::events::sending_pack;

// Walks one timer through create, lookup, second create and delete. The dispatcher and its callers
// share one record: values written through `t` belong to the object get_timer returns, and a
// second create_timer changes what an earlier caller holds. A holder of a timer must therefore
// expect another create_timer with the same name to reset it.
TEST(Dispatcher, TimersCreateRecreateGetDelete) {
    dispatcher d;
    // Before any creation a lookup gives null and a delete gives false, so neither call makes an
    // entry as a side effect.
    EXPECT_EQ(d.get_timer("global_timer"), nullptr);
    EXPECT_FALSE(d.delete_timer("global_timer"));

    auto t = d.create_timer("global_timer");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->start_mks, 0);
    EXPECT_FALSE(t->running);
    // All four fields get non-zero values first. Otherwise the zero checks after the second
    // create_timer would pass on what the first creation left.
    t->start_mks = 5;
    t->accumulated_mks = 7;
    t->limit_mks = 9;
    t->running = true;
    EXPECT_EQ(d.get_timer("global_timer"), t);

    auto again = d.create_timer("global_timer");  // same record, zeroed again
    EXPECT_EQ(again, t);
    EXPECT_EQ(t->start_mks, 0);
    EXPECT_EQ(t->accumulated_mks, 0);
    EXPECT_EQ(t->limit_mks, 0);
    EXPECT_FALSE(t->running);

    auto other = d.create_timer("Global_timer");  // names are case-sensitive
    EXPECT_NE(other, t);
    EXPECT_TRUE(d.delete_timer("global_timer"));
    EXPECT_FALSE(d.delete_timer("global_timer"));
    EXPECT_EQ(d.get_timer("global_timer"), nullptr);
    EXPECT_EQ(d.get_timer("Global_timer"), other);
    // The 0 was set by the second create_timer. What counts is that reading through `t` still
    // works once delete_timer has dropped the name.
    EXPECT_EQ(t->start_mks, 0);  // a caller's reference outlives the entry
}

// Covers which sends leave a queue registered, what removes it again, and what the receiving calls
// answer. `tm` is declared before `d` because the dispatcher is given a pointer to it: locals are
// destroyed in reverse order, so the thread manager is still there while the dispatcher shuts
// down.
TEST(Dispatcher, SendingRegistersAndReusesQueues) {
    zk::threads::thread_manager tm;
    dispatcher d(&tm);
    EXPECT_TRUE(d.send_message("jobs", "hello", false));
    auto unit = d.impl().find_queue("jobs");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->is_send_finished());
    EXPECT_FALSE(unit->get_remove_after_send());
    EXPECT_TRUE(d.send_message("jobs", "again", false));
    // The same unit must come back after the second send. A new unit under the same name would
    // also make the send succeed, so only this comparison shows the reuse.
    EXPECT_EQ(d.impl().find_queue("jobs"), unit);
    EXPECT_TRUE(d.delete_queue("jobs"));
    EXPECT_FALSE(d.delete_queue("jobs"));

    // With reset a new unit is used for the send but not registered.
    EXPECT_TRUE(d.send_message("once", "x", true));
    EXPECT_EQ(d.impl().find_queue("once"), nullptr);
    EXPECT_FALSE(d.send_message("jobs", "", false));  // empty message

    // No transport: no queue is ever created, found or given a handler.
    EXPECT_FALSE(d.create_queue("made"));
    EXPECT_FALSE(d.queue_exists("jobs"));
    zk::events::probe_info probe;
    probe.capacity = 1;
    EXPECT_FALSE(d.probe_message_queue(4077, 64, true, probe));
    // The handler would accept any message, so a false result cannot come from its answer. Both
    // values of the flag are tried and neither gets the handler registered.
    EXPECT_FALSE(d.set_message_handler("in", [](const char*) { return true; }, false, 4077, 16));
    EXPECT_FALSE(d.set_message_handler("in", [](const char*) { return true; }, true, 4077, 16));
    // Starting reports true although no handler was accepted. The next check shows that no
    // "dispatcher_in" thread is running as a result, so true does not mean that something is being
    // received.
    EXPECT_TRUE(d.start_receiving_all_messages());
    EXPECT_EQ(tm.get_thread_by_name("dispatcher_in", true), nullptr);
    EXPECT_FALSE(d.receive_messages("in"));

    d.stop();
    EXPECT_EQ(d.impl().find_queue("jobs"), nullptr);
    // A second stop only empties the sending queues; sends and timers still work.
    EXPECT_TRUE(d.send_message("late", "x", false));
    d.stop();
    EXPECT_EQ(d.impl().find_queue("late"), nullptr);
    EXPECT_NE(d.create_timer("t"), nullptr);
    d.stop();
    // Units closed by stop end their verification thread.
    EXPECT_EQ(tm.get_thread_by_name(message_queue_unit::verification_thread, true), nullptr);
}

// The alphabet has 26 + 26 + 10 = 62 characters, which gives 62^20 possible names. A repeat within
// 50 random names is practically impossible, so the set size at the end catches a generator that
// restarts from the same state on every call.
TEST(Dispatcher, RandomQueueNames) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string n = dispatcher::random_queue_name();
        ASSERT_EQ(n.size(), 20u);
        for (char c : n) EXPECT_NE(alphabet.find(c), std::string::npos) << n;
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 50u);
}

// A pack carries at most 4060 data bytes, and the cases sit on both sides of that limit: 4060
// bytes fill one pack, and one byte more opens a second pack of size 1. The longest case, 12197
// bytes, gives three full packs and one of 17.
TEST(MessageQueue, PackSplitting) {
    struct Case {
        std::size_t length;
        std::vector<std::uint64_t> sizes;
    } cases[] = {
        {1, {1}},
        {4060, {4060}},
        {4061, {4060, 1}},
        {3 * 4060 + 17, {4060, 4060, 4060, 17}},
    };
    for (const auto& c : cases) {
        std::string message(c.length, ' ');
        // The fill repeats every 23 letters, which does not divide 4060 (remainder 12). The four
        // packs of the longest case start with 'A', 'M', 'B' and 'N', so packs in the wrong order
        // or sent twice change the joined text.
        for (std::size_t i = 0; i < c.length; ++i) message[i] = static_cast<char>('A' + i % 23);
        std::vector<sending_pack> packs;
        ASSERT_TRUE(message_queue_unit::create_send_pack_list(message, packs)) << c.length;
        // This must hold before the loop runs, because the loop reads c.sizes[k] for every pack.
        // ASSERT leaves the test here when the counts differ.
        ASSERT_EQ(packs.size(), c.sizes.size());
        std::string joined;
        for (std::size_t k = 0; k < packs.size(); ++k) {
            EXPECT_EQ(+packs[k].message_id, +packs[0].message_id);  // packed fields: compare copies
            // Pack numbers count from 1 while `k` counts from 0, so the last pack has pack_number
            // equal to pack_count.
            EXPECT_EQ(+packs[k].pack_number, k + 1);
            EXPECT_EQ(+packs[k].pack_count, packs.size());
            EXPECT_EQ(+packs[k].data_size, c.sizes[k]);
            // Appending `data` as a C string needs a closing NUL even in a pack that holds the
            // full 4060 bytes. Without it the joined text would run on past the pack.
            joined += packs[k].data;
        }
        EXPECT_EQ(joined, message);
    }
    // The list starts with three entries, so the empty() check shows that a refused message clears
    // the caller's list instead of leaving old packs in it.
    std::vector<sending_pack> packs(3);
    EXPECT_FALSE(message_queue_unit::create_send_pack_list("", packs));
    EXPECT_TRUE(packs.empty());

    // The limit is 65534 packs, or 266068040 bytes. One byte more would need pack 65535 and is
    // refused.
    EXPECT_TRUE(message_queue_unit::fits_in_packs(65534ull * 4060));
    EXPECT_FALSE(message_queue_unit::fits_in_packs(65534ull * 4060 + 1));
    EXPECT_EQ(message_queue_unit::pack_count_for(65534ull * 4060), 65534u);
}

TEST(MessageQueue, IdsAreConsecutiveAndDataStopsAtNul) {
    std::vector<sending_pack> a, b;
    ASSERT_TRUE(message_queue_unit::create_send_pack_list("first", a));
    // The explicit length keeps the NUL and "cd" in the string. The size field counts all 5 bytes,
    // while reading the data as a C string stops after "ab", so the two can disagree for binary
    // messages.
    ASSERT_TRUE(message_queue_unit::create_send_pack_list(std::string("ab\0cd", 5), b));
    EXPECT_EQ(+b[0].message_id, a[0].message_id + 1);
    EXPECT_STREQ(b[0].data, "ab");
    EXPECT_EQ(+b[0].data_size, 5u);
}

TEST(MessageQueue, SendIsVerifiedReceiveFindsNoQueue) {
    zk::threads::thread_manager tm;
    {
        message_queue_unit unit("queue", &tm);
        EXPECT_EQ(unit.get_ims_name(), "queue");
        EXPECT_EQ(unit.get_max_message_size(), 4077u);
        EXPECT_EQ(unit.get_max_queue_count(), 64u);
        EXPECT_FALSE(unit.is_open());
        EXPECT_TRUE(unit.send("payload"));
        // Nothing waits between the send and these checks: the unit must already be marked
        // finished and good when send returns.
        EXPECT_TRUE(unit.is_send_finished());
        EXPECT_TRUE(unit.is_sending_ok());
        EXPECT_FALSE(unit.get_remove_after_send());
        EXPECT_NE(tm.get_thread_by_name(message_queue_unit::verification_thread, true), nullptr);
        // The old text must be gone after a failed receive, so a caller cannot take it for a
        // message.
        std::string text = "stale";
        EXPECT_FALSE(unit.receive(text));
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(unit.close());
        EXPECT_EQ(tm.get_thread_by_name(message_queue_unit::verification_thread, true), nullptr);
        EXPECT_TRUE(unit.close());  // no thread left: still true
        // A closed unit can send again. This send also leaves work for the destructor: without it
        // the thread check after the scope would already hold because of the close above.
        EXPECT_TRUE(unit.send("second"));
    }
    // Destruction closes the unit and ends its verification thread.
    EXPECT_EQ(tm.get_thread_by_name(message_queue_unit::verification_thread, true), nullptr);

    // Back-to-back sends: the earlier watch must not take the new send for its own.
    message_queue_unit busy("busy", &tm);
    // Twenty sends within two seconds leave under 100 ms for each on average, so a send that waits
    // for the previous watch to run out would show up here.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(busy.send("m" + std::to_string(i)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(busy.is_sending_ok());
    EXPECT_FALSE(busy.get_remove_after_send());

    message_queue_unit alone("no_threads", nullptr);
    EXPECT_TRUE(alone.send("x"));  // without a thread manager the send is unwatched
}

TEST(Dispatcher, Messages) {
    zk::test::log_capture cap;
    // Without a working capture the text checks below would say nothing about the code, so the
    // test stops here if it is not ready.
    ASSERT_TRUE(cap.ready());
    zk::threads::thread_manager tm;
    dispatcher d(&tm);
    d.create_timer("t1");
    EXPECT_EQ(cap.text(), "");
    d.create_timer("t1");
    d.create_timer("t1");
    // Of the three creations the first is silent and the two repeats log, hence 2.
    EXPECT_EQ(cap.count("Such timer <t1> already exists."), 2u);
    d.send_message("q", "", false);
    EXPECT_TRUE(cap.contains("P message sending error: sending data is empty."));
    message_queue_unit unit("q2", &tm);
    std::string text;
    unit.receive(text);
    EXPECT_TRUE(cap.contains("P message receiving error. Such queue does not exist."));
    // Dropping the earlier text ensures that the message found next was written by close().
    cap.clear();
    unit.close();  // no verification thread: the thread manager says so
    EXPECT_TRUE(cap.contains("Thread with name <message_queue_sending_verification_function> not found!"));
    message_queue_unit alone("q3", nullptr);
    alone.send("x");
    EXPECT_TRUE(cap.contains("Unable to create thread <message_queue_sending_verification_function>"));
}

}  // namespace
