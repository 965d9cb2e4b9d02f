/*
 * Checks the log manager, from the tags and time stamps it prints, through line layout, pending
 * lines and level filters, to the syslog sink and the start-up defaults. The tests send lines
 * through ZK_LOG or log() and compare what take() or the file gives back. Two tests use a bare
 * manager_holder_scope instead of a log_capture, because they need a manager that has no log path
 * yet. Switches, levels and pending lines are state of the manager, so the order of calls inside a
 * test matters: take() also empties the log, which keeps earlier lines out of later checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/logs/log.h"
#include "framework/logs/log_manager.h"
#include "framework/logs/log_names.h"
#include "framework/util/time_utils.h"
#include "log_capture.h"

namespace {

using zk::logs::category_type;
using zk::logs::level_type;
namespace fw = zk::store::fw;

// Splits at line feeds and drops them. A last piece without a feed still counts, while a feed at
// the end adds no empty entry: "a\nb" and "a\nb\n" both give two. The line counts checked below
// rest on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t b = 0;
    for (std::size_t e; (e = text.find('\n', b)) != std::string::npos; b = e + 1) out.push_back(text.substr(b, e - b));
    if (b < text.size()) out.push_back(text.substr(b));
    return out;
}

TEST(LogNames, TagsAndLevelNames) {
    // The trailing blank is part of the tag: it brings FILE to the five characters of tags such as
    // INFOR and WARNG.
    EXPECT_STREQ(zk::logs::level_tag(level_type::file_only), "FILE ");
    EXPECT_STREQ(zk::logs::level_tag(level_type::unknown), "unknown");
    // Level 12 here and category 17 below are cast from plain numbers. Both lookups must answer
    // with a fallback text, "unknown" for the level and a single blank for the category.
    EXPECT_STREQ(zk::logs::level_tag(static_cast<level_type>(12)), "unknown");
    EXPECT_STREQ(zk::logs::category_tag(category_type::pyth), "pyth");
    EXPECT_STREQ(zk::logs::category_tag(static_cast<category_type>(17)), " ");
    EXPECT_EQ(zk::logs::level_from_name("trace"), level_type::trace);
    EXPECT_EQ(zk::logs::level_from_name("Trace"), level_type::unknown);  // case-sensitive
    // Names are compared whole: one blank at the end is enough for unknown.
    EXPECT_EQ(zk::logs::level_from_name("info "), level_type::unknown);
    // This text names a level of its own, so it must not fall into the unknown answer.
    EXPECT_EQ(zk::logs::level_from_name("empty"), level_type::empty);
}

TEST(LogManager, RunTimeStamps) {
    using zk::logs::log_manager;
    EXPECT_EQ(log_manager::run_time_stamp(0), "00:00:00.000");
    // The argument counts microseconds and the stamp stops at milliseconds: 3207000 is 3.207 s.
    // Below, 3723.004 s is 1 h 2 min 3 s and 4 ms, and 86405 s is one day and 5 s, where the day
    // part appears in front.
    EXPECT_EQ(log_manager::run_time_stamp(3207000), "00:00:03.207");
    EXPECT_EQ(log_manager::run_time_stamp(3723004000LL), "01:02:03.004");
    EXPECT_EQ(log_manager::run_time_stamp(86405000000LL), "1d.00:00:05.000");
}

TEST(LogManager, FileLineLayout) {
    zk::test::log_capture cap("layout");
    // The parameter and the manager's own switch get the same value, so the expected layout holds
    // whichever of the two decides when the line is written.
    cap.params().set_bool(fw::log_time, true);
    cap.log().show_time(true);
    cap.log().set_file_level(level_type::info);
    ZK_LOG(level_type::info, category_type::core, "zk::test::layout", "started %d", 7);
    ZK_LOG(level_type::debug, category_type::core, "zk::test::layout", "too detailed");
    std::string text = cap.take();
    // regex_match() has to cover the whole text, so this pattern also proves that the debug line
    // was dropped at file level info. The wall clock stands in square brackets and the run time in
    // round ones; their digits change from run to run, so just their shape is checked.
    std::regex line(R"(\[\d{4}-\d\d-\d\d_\d\d:\d\d:\d\d\.\d{3}\]\(\d\d:\d\d:\d\d\.\d{3}\)\{INFOR\} \|\[core\] started 7\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;

    // Without the wall clock, with function names and thread tags.
    cap.params().set_bool(fw::log_time, false);
    cap.params().set_bool(fw::log_func_name, true);
    cap.params().set_bool(fw::log_thread_id, true);
    cap.log().flush_log_file();  // nothing pending: switches unchanged
    cap.log().show_time(false);
    cap.log().show_function_name(true);
    cap.log().show_thread_id(true);
    // 4 + 88 + 3 = 95 characters. With a line number such as "(72)" the function field would take
    // 99, which is more than its 80 columns, so the first 19 must be cut.
    const std::string fn95 = "ns::" + std::string(88, 'f') + "::g";  // 95 characters
    ASSERT_EQ(fn95.size(), 95u);
    // __LINE__ + 1 is the line of the ZK_LOG call that follows, and the log line shows that
    // number. Keep the two lines next to each other: anything put between them makes the expected
    // text wrong.
    const int line1 = __LINE__ + 1;
    ZK_LOG(level_type::warning, category_type::glcs, fn95.c_str(), "w");
    const int line2 = __LINE__ + 1;
    ZK_LOG(level_type::error, static_cast<category_type>(20), "short", "e");
    auto got = lines_of(cap.take());
    ASSERT_EQ(got.size(), 2u);
    std::string func1 = fn95 + "(" + std::to_string(line1) + ")";
    // The cut is at the front, so the end of the name and the line number survive.
    func1 = func1.substr(func1.size() - 80);  // last 80 characters
    std::string func2 = "short(" + std::to_string(line2) + ")";
    // The subtraction is unsigned and needs a text of at most 80 characters. "short(74)" has 9,
    // which gives 71 blanks in front.
    func2 = std::string(80 - func2.size(), ' ') + func2;  // right-aligned in 80
    // A field of width 5: four characters that are blanks or digits, then at least one digit. Ids
    // with more than five digits match as well.
    const std::regex thread_tag(R"(\[th:[ \d]{4}\d+\])");  // "[th:%5d]"
    // The level tag with its braces takes 7 characters and the function field 80, so the rest of
    // the line starts at 87. With the function field shown, no blank follows the level tag, unlike
    // "{INFOR} |" in the plain layout.
    ASSERT_EQ(got[0].substr(0, 7 + 80), "{WARNG}" + func1);
    std::string rest = got[0].substr(87);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rest, m, thread_tag));
    // regex_search() would also accept a tag further on, so the position is checked: the thread
    // tag must follow the function field directly.
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(rest.substr(m.length(0)), "|[glcs] w");
    ASSERT_EQ(got[1].substr(0, 7 + 80), "{ERROR}" + func2);
    rest = got[1].substr(87);
    ASSERT_TRUE(std::regex_search(rest, m, thread_tag));
    EXPECT_EQ(rest.substr(m.length(0)), "|[ ] e");  // category 20 prints the tag of category 0
}

TEST(LogManager, FlushAfterTwentySixthPendingLine) {
    zk::test::log_capture cap("flush");
    const std::string file = cap.base() + ".log";
    for (int i = 1; i <= 25; ++i) ZK_LOG(level_type::info, category_type::core, "f", "line %d", i);
    EXPECT_EQ(cap.log().pending_line_count(), 25u);
    // Pending lines live in memory, and the file is not even created before the first flush. The
    // next line, the 26th, makes the manager write all 26 and leaves nothing pending.
    EXPECT_FALSE(std::filesystem::exists(file));
    ZK_LOG(level_type::info, category_type::core, "f", "line %d", 26);
    EXPECT_EQ(cap.log().pending_line_count(), 0u);
    auto got = lines_of(zk::test::read_file(file));
    ASSERT_EQ(got.size(), 26u);
    // The exact comparison checks the order of writing through the number. It relies on the
    // capture leaving the time fields off.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(got[i], "{INFOR} |[core] line " + std::to_string(i + 1));
    // Appends, one line feed per line.
    ZK_LOG(level_type::info, category_type::core, "f", "next");
    EXPECT_TRUE(cap.log().flush_log_file());
    EXPECT_FALSE(cap.log().flush_log_file());  // nothing pending
    EXPECT_EQ(lines_of(zk::test::read_file(file)).size(), 27u);
    // Clearing cuts the file to length 0 but keeps it in its folder.
    cap.log().clear_log_file();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST(LogManager, ConcurrentLoggersLoseNoLineAndKeepTheirOrder) {
    zk::test::log_capture cap("threads");
    // 4 * 400 = 1600 lines. At 26 lines a flush that is about 61 flushes, most of them while other
    // threads are still logging, and take() must bring in what is left over.
    constexpr int kThreads = 4, kLines = 400;
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t)
        loggers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) ZK_LOG(level_type::info, category_type::core, "f", "t%d n%d", t, i);
        });
    // All threads must have ended before the text is taken, or lines still on their way would be
    // missing from the count.
    for (auto& th : loggers) th.join();
    auto got = lines_of(cap.take());
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kLines));
    // next[t] is the number expected next from thread t. Lines of different threads may mix in any
    // order; within one thread the numbers must rise by one.
    int next[kThreads] = {};
    for (const std::string& line : got) {
        int t = -1, i = -1;
        // Both numbers must be read from the line. A line torn by another thread's text would fail
        // here.
        ASSERT_EQ(std::sscanf(line.c_str(), "{INFOR} |[core] t%d n%d", &t, &i), 2) << line;
        // This stops the test before t is used as an index into next.
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]) << line;
        // Set from the number found, not counted up, so one lost line is reported once and not
        // again for each line after it.
        next[t] = i + 1;
    }
}

TEST(LogManager, LinesWaitForAPath) {
    zk::manager_holder_scope scope;
    auto& log = scope.log();
    log.enable_console_output(false);
    log.show_time(false);
    // 40 is above the 26 lines that set off a flush in the test before: without a path, passing
    // that mark must neither write nor drop anything.
    for (int i = 0; i < 40; ++i) ZK_LOG(level_type::notice, category_type::core, "f", "early %d", i);
    EXPECT_EQ(log.pending_line_count(), 40u);  // no path: kept
    EXPECT_FALSE(log.set_log_file("nofolder"));  // refused silently
    // The refusal logs nothing itself, or the count would be 41.
    EXPECT_EQ(log.pending_line_count(), 40u);
    EXPECT_FALSE(log.set_log_file(""));
    auto dir = zk::test::fresh_temp_dir("wait");
    // Switched off before the path is set, so the lines cannot be written early and the next flush
    // meets a path with a disabled sink.
    log.enable_file_output(false);
    ASSERT_TRUE(log.set_log_file((dir / "sub" / "deeper" / "run").string()));  // folders created
    EXPECT_FALSE(log.flush_log_file());  // sink off: still pending
    EXPECT_EQ(log.pending_line_count(), 40u);
    log.enable_file_output(true);
    EXPECT_TRUE(log.flush_log_file());
    auto got = lines_of(zk::test::read_file(dir / "sub" / "deeper" / "run.log"));
    ASSERT_EQ(got.size(), 40u);
    EXPECT_EQ(got[39], "{NOTIC} |[core] early 39");
    std::filesystem::remove_all(dir);
}

TEST(LogManager, UnwritableFileSwitchesSinkOff) {
    zk::test::log_capture cap("unwritable");
    // Opening a folder for writing fails whatever rights the user has, so the test does not depend
    // on file permissions.
    std::filesystem::create_directories(cap.base() + ".log");  // a folder where the file should be
    ZK_LOG(level_type::info, category_type::core, "f", "lost");
    EXPECT_FALSE(cap.log().flush_log_file());
    EXPECT_FALSE(cap.log().is_file_output_enabled());
    // The line is dropped and not kept for another try, unlike lines that still wait for a path or
    // for the sink to be switched on.
    EXPECT_EQ(cap.log().pending_line_count(), 0u);
}

TEST(LogManager, FolderThatCannotBeCreated) {
    zk::test::log_capture cap("nofolder");
    // A plain file in the place of a folder: no folder can be created below it. The stream is
    // closed at the end of its own block, so the file exists before the path is tried.
    std::string blocker = (cap.dir() / "blocker").string();
    { std::ofstream(blocker) << "x"; }
    EXPECT_FALSE(cap.log().set_log_file(blocker + "/run"));
    // The refused call also clears the path the capture had set, so it is set again below before
    // take() reads the warning.
    EXPECT_EQ(cap.log().get_log_file(), "");
    EXPECT_TRUE(cap.log().set_log_file(cap.base()));
    // The file system raises its error for the folder; the log manager turns
    // it into its own warning and a false answer.
    std::string text = cap.take();
    // The warning names the full file, with ".log" added to the path that was passed in.
    std::size_t own_line = text.find("{WARNG} |[core] Unable to create folder for log file: <" + blocker + "/run.log>");
    ASSERT_NE(own_line, std::string::npos) << text;
}

TEST(LogManager, FiltersAndRouting) {
    zk::test::log_capture cap("filters");
    auto& log = cap.log();
    log.set_file_level(level_type::info);
    log.set_console_level(level_type::info);
    log.set_syslog_level(level_type::info);
    int calls = 0;
    // Counts its calls, which shows whether the manager asked for the text at all. A line that no
    // sink wants must not cost the making of its text.
    auto producer = [&]() -> const char* {
        ++calls;
        return "msg";
    };
    // produced tells whether the producer must run, in_file whether its text reaches the file. The
    // two differ for console_only, where the text is made but the file does not get it.
    struct Case { level_type level; category_type cat; int depth; bool produced; bool in_file; };
    // A debug line passes when its depth is not above the depth of its category: with 2 for cdst,
    // depth 2 passes and depth 3 does not, while core stays at 0 and already refuses depth 1.
    log.set_debug_depth(category_type::cdst, 2);
    log.set_file_level(level_type::debug);
    for (const Case& c : {
             Case{level_type::info, category_type::core, 0, true, true},
             Case{level_type::trace, category_type::core, 0, false, false},
             Case{level_type::debug, category_type::core, 1, false, false},  // depth 0 for core
             Case{level_type::debug, category_type::core, 0, true, true},
             Case{level_type::debug, category_type::cdst, 2, true, true},
             Case{level_type::debug, category_type::cdst, 3, false, false},
             Case{level_type::console_only, category_type::core, 0, true, false},
             Case{level_type::file_only, category_type::core, 0, true, true},
         }) {
        calls = 0;
        log.log(c.level, c.cat, c.depth, "f", 1, producer);
        // Exactly one call, even where more than one sink could take the text.
        EXPECT_EQ(calls, c.produced ? 1 : 0) << int(c.level) << " " << c.depth;
        // take() empties the log as well, so each case sees just its own line.
        EXPECT_EQ(!cap.take().empty(), c.in_file) << int(c.level) << " " << c.depth;
    }
    // Bit 8 belongs to ksat. With it cleared, even an error and a console_only line stop before
    // the producer is asked; the other bits stay set.
    log.set_category_mask(~(1u << 8));
    calls = 0;
    log.log(level_type::error, category_type::ksat, 0, "f", 1, producer);
    log.log(level_type::console_only, category_type::ksat, 0, "f", 1, producer);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cap.take(), "");
    log.add_category_mask(1u << 8);
    EXPECT_TRUE(log.is_log_enabled(level_type::error, category_type::ksat, 0));
    log.log(level_type::info, category_type::core, 0, "f", 1, {});  // no producer: dropped
    EXPECT_EQ(cap.take(), "");
}

// Records every message a syslog sink would send.
struct fake_sender : zk::logs::syslog_sender {
    bool open = false;
    std::vector<std::pair<level_type, std::string>> sent;
    // Opens on port 514 alone, so init_syslog("host", -1) can succeed only if the manager turns
    // the -1 into 514 before it calls this.
    bool init(const std::string& host, int port) override {
        open = !host.empty() && port == 514;
        return open;
    }
    bool send(level_type level, const char* text, std::size_t length) override {
        // The text is copied by its length, so the record neither needs a closing null nor depends
        // on the buffer after the call.
        sent.emplace_back(level, std::string(text, length));
        // The level lets an error through, so it is the manager that must keep this line from the
        // sender; otherwise send() would call itself without end.
        ZK_LOG(level_type::error, category_type::core, "fake", "logged while sending");  // must not recurse
        return true;
    }
    bool is_open() const override { return open; }
    void close() override { open = false; }
    const zk::net::socket_info& get_socket() const override { return record; }
    // Keeps its default value. As a member it lives as long as the sender, which the reference
    // returned by get_socket() needs.
    zk::net::socket_info record;
};

TEST(LogManager, SyslogSink) {
    zk::test::log_capture cap("syslog");
    auto& log = cap.log();
    EXPECT_FALSE(log.init_syslog("host", -1));  // no sender
    log.set_debug_depth(category_type::core, 3);
    EXPECT_FALSE(log.init());  // without a sender: false, but the depths are reset all the same
    EXPECT_EQ(log.get_debug_depth(category_type::core), 0);
    auto sender = std::make_shared<fake_sender>();
    log.set_syslog_sender(sender);
    // Raised again, since the failed init() above has already reset it; otherwise the second reset
    // could not be seen.
    log.set_debug_depth(category_type::core, 3);
    EXPECT_TRUE(log.init());
    EXPECT_EQ(log.get_debug_depth(category_type::core), 0);
    log.enable_syslog_output(true);
    log.set_syslog_level(level_type::trace);
    log.set_console_level(level_type::trace);
    ZK_LOG(level_type::warning, category_type::core, "f", "before open");  // kept pending
    EXPECT_TRUE(sender->sent.empty());
    cap.params().set_string(fw::log_syslog_output_level, "error");  // narrower range: not taken
    ASSERT_TRUE(log.init_syslog("host", -1));
    EXPECT_EQ(log.get_syslog_level(), level_type::trace);
    ZK_LOG(level_type::trace, category_type::core, "f", "trace line");
    ZK_LOG(level_type::file_only, category_type::core, "f", "file line");
    ZK_LOG(level_type::info, category_type::core, "f", "info line");
    // The warning that was waiting goes out when the sink opens, then the info line. The trace
    // line is not sent although the syslog level is trace, the file_only line is not meant for
    // this sink, and the line logged inside send() does not come back.
    ASSERT_EQ(sender->sent.size(), 2u);
    EXPECT_EQ(sender->sent[0].first, level_type::warning);
    // The whole text must match: both time fields are there, no blank follows the level tag, and
    // no line feed ends the text.
    EXPECT_TRUE(std::regex_match(sender->sent[0].second,
                                 std::regex(R"(\[[-\d_:.]+\]\(\d\d:\d\d:\d\d\.\d{3}\)\{WARNG\}\|\[core\] before open)")))
        << sender->sent[0].second;
    EXPECT_NE(sender->sent[1].second.find("{INFOR}|[core] info line"), std::string::npos);
    // This value lies inside the range taken for syslog, so the same call now changes the level,
    // where "error" left it at trace.
    cap.params().set_string(fw::log_syslog_output_level, "warning");
    ASSERT_TRUE(log.init_syslog("host", -1));
    EXPECT_EQ(log.get_syslog_level(), level_type::warning);
    log.close_syslog();
    EXPECT_FALSE(sender->open);
}

TEST(LogManager, LevelParametersOnSetLogFile) {
    zk::test::log_capture cap("levels");
    struct Case { const char* value; level_type console, file; };
    // The cases share one manager and build on each other: the two refused values expect trace
    // because the case before them set it. Moving a case changes what the next ones must expect.
    for (const Case& c : {Case{"error", level_type::error, level_type::error},
                          Case{"trace", level_type::trace, level_type::trace},
                          Case{"alert", level_type::trace, level_type::trace},  // outside 3..8: unchanged
                          Case{"Debug", level_type::trace, level_type::trace},  // not a level name
                          Case{"notice", level_type::notice, level_type::notice}}) {
        cap.params().set_string(fw::log_console_output_level, c.value);
        cap.params().set_string(fw::log_file_output_level, c.value);
        // This call reads the level parameters, and giving the same path again is enough. It
        // succeeds even when a value is refused.
        ASSERT_TRUE(cap.log().set_log_file(cap.base()));
        EXPECT_EQ(cap.log().get_console_level(), c.console) << c.value;
        EXPECT_EQ(cap.log().get_file_level(), c.file) << c.value;
    }
}

TEST(LogManager, DefaultsFromFrameworkTable) {
    zk::manager_holder_scope scope;
    auto& log = scope.log();
    EXPECT_TRUE(log.is_console_output_enabled());
    EXPECT_TRUE(log.is_file_output_enabled());
    EXPECT_EQ(log.get_console_level(), level_type::info);
    EXPECT_EQ(log.get_file_level(), level_type::info);
    EXPECT_EQ(log.get_syslog_level(), level_type::info);
    // All 32 bits are set, so no category is filtered out at the start.
    EXPECT_EQ(log.get_category_mask(), 0xFFFFFFFFu);
    EXPECT_FALSE(log.is_syslog_open());
    EXPECT_EQ(log.get_log_file(), "");
    // Equal values are allowed, as both times may fall into the same tick of the clock.
    EXPECT_GE(zk::get_run_time_mks(), log.get_start_time_mks());
}

}  // namespace
