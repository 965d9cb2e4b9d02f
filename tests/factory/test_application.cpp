/*
 * Drives the manager factory through its life: init with an argument map, start, run, stop, and
 * init again, mostly with no algorithm enabled so that a run ends at once with 0. Much of the
 * behaviour is visible only in the log, so the tests point it at a fresh temporary folder and
 * count or search its lines. The factory registers itself as the process-wide manager when
 * constructed and steps back when destroyed. For that reason the tests keep factories local and,
 * where order matters, end their scope before going on. UUID parsing and the syslog output are
 * checked as well.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "factory_fixture.h"
#include "tests/common/udp_listener.h"
#include "framework/app/manager_holder.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"

namespace {

using zk::algorithm_type;
using zk::test::count_of;
using zk::test::quiet_args;
namespace fw = zk::store::fw;

TEST(Application, InitCreatesSixAlgorithmsAndRegistersTheirEnableRows) {
    zk::test::temp_dir dir("init");
    zk::base_factory f;
    EXPECT_EQ(f.get_log_app_name(), "zelkor_engine");
    EXPECT_TRUE(f.get_algorithms().empty());
    ASSERT_TRUE(f.init(quiet_args(dir)));
    auto& pm = f.get_holder()->get_param_manager();
    EXPECT_TRUE(pm.get_bool(fw::py_module_mode));
    ASSERT_EQ(f.get_algorithms().size(), 6u);
    // Both lists follow the order of algorithm_type, because the loop below walks the algorithms
    // in that order and uses one index for all three.
    const char* keys[] = {"cdst.algorithm_enable", "glcs.algorithm_enable", "ksat.algorithm_enable",
                          "msat.algorithm_enable", "linr.algorithm_enable", "trvs.algorithm_enable"};
    const char* codes[] = {"CDST", "GLCS", "KSAT", "MSAT", "LINR", "TRVS"};
    unsigned i = 0;
    for (auto& [type, handle] : f.get_algorithms()) {
        EXPECT_EQ(static_cast<unsigned>(type), i);
        EXPECT_EQ(handle->get_name(), codes[i]);
        zk::store::param id = pm.get_inverse_param(keys[i]);
        // An id of 0 means that the key is not registered, so the test stops before reading a
        // value through it.
        ASSERT_NE(id, 0u) << keys[i];
        EXPECT_FALSE(pm.get_bool(id));
        // The handle has to agree with its parameter row: registered, but off until an argument or
        // a config file turns it on.
        EXPECT_FALSE(handle->is_enabled());
        ++i;
    }
    // A second init ignores its (different) arguments.
    EXPECT_TRUE(f.init({{"arg0", "other"}}));
    // "app" is the name used when arg0 is not given. Had the second init read its map, the name
    // would now be "other".
    EXPECT_EQ(f.get_app_name(), "app");
}

TEST(Application, EachInitRegistersEveryEnableRowOnce) {
    zk::test::temp_dir dir("rows");
    zk::base_factory f;
    ASSERT_TRUE(f.init(quiet_args(dir)));
    std::string text = zk::test::log_of(f);
    // The first init must register each row once, so it may not log a single duplicate.
    EXPECT_EQ(count_of(text, "already exists in"), 0u) << text;
    // A later init registers every table again; the registry keeps the first
    // rows and says so once per row. Those lines are logged before the new
    // log file is named, so they land in the previous file when the second
    // init starts in a later second (the name carries the time): read every
    // log of the folder.
    f.stop();
    // stop() clears the initialised state, which is what lets this init do its work again instead
    // of returning early.
    ASSERT_TRUE(f.init(quiet_args(dir)));
    // Lines may still be buffered, so they are flushed before the files are read.
    f.get_holder()->get_log_manager().flush_log_file();
    text.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".log") text += zk::test::read_file(entry.path());
    for (const char* key : {"cdst.algorithm_enable", "glcs.algorithm_enable", "ksat.algorithm_enable",
                            "msat.algorithm_enable", "linr.algorithm_enable", "trvs.algorithm_enable"})
        EXPECT_EQ(count_of(text, std::string("Value<") + key + ">"), 1u) << key;
    // The first init adds no such line and the second adds one per key, so the total over all log
    // files is 1.
    f.stop();
}

TEST(Application, UncreatableLogFolderDoesNotStopInit) {
    zk::test::temp_dir dir("nolog");
    { std::ofstream(dir / "plain") << "x"; }
    zk::base_factory f;
    auto args = quiet_args(dir);
    // A folder cannot be created beneath a regular file, whatever rights the user has, so this
    // makes the failure certain.
    args["log_file_folder"] = (dir / "plain" / "logs").string();
    ASSERT_TRUE(f.init(args));
    // An empty name shows that file logging was given up, while init and the run below still
    // succeed.
    EXPECT_EQ(f.get_holder()->get_log_manager().get_log_file(), "");
    EXPECT_EQ(f.start_and_run(), 0);
    f.stop();
    EXPECT_FALSE(std::filesystem::exists(dir / "plain" / "logs"));
}

TEST(Application, ArgumentMapKeysAndPrecedence) {
    zk::test::temp_dir dir("args");
    zk::base_factory f;
    // Set before init on purpose: a value given through the setter wins over the "cnf" argument,
    // so "b.cnf" stays and "a.cnf" is not used. No lp file was set, so that argument is taken.
    f.set_cnf_file("b.cnf");
    auto args = quiet_args(dir);
    args["arg0"] = "x";
    args["cnf"] = "a.cnf";
    args["lp"] = "m.lp";
    args["glcs.algorithm_enable"] = "true";
    ASSERT_TRUE(f.init(args));
    EXPECT_EQ(f.get_app_name(), "x");
    // quiet_args passes "(no)" under "c", and it is kept as the config file name.
    EXPECT_EQ(f.get_config_file(), "(no)");
    EXPECT_EQ(f.get_cnf_file(), "b.cnf");  // set earlier: the argument stays in the map
    EXPECT_EQ(f.get_lp_file(), "m.lp");
    EXPECT_TRUE(f.get_algorithms().at(algorithm_type::glcs)->is_enabled());
    EXPECT_FALSE(f.get_algorithms().at(algorithm_type::cdst)->is_enabled());
    // The log file is named after the folder parameter and the module.
    std::string log = f.get_holder()->get_log_manager().get_log_file();
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(log.rfind(dir.string() + "/", 0), 0u) << log;
    EXPECT_NE(log.find("_zelkor_engine_[" + std::to_string(::getpid()) + "]"), std::string::npos) << log;
}

TEST(Application, ConfigFileDefaultsToModuleName) {
    zk::test::temp_dir dir("cfg");
    zk::base_factory f;
    auto args = quiet_args(dir);
    // Without "c" the config file name is built from the module name and ".cfg".
    args.erase("c");
    ASSERT_TRUE(f.init(args));
    EXPECT_EQ(f.get_config_file(), "zelkor_engine.cfg");
}

TEST(Application, SaveConfigFileAndLoadGivesSameValues) {
    zk::test::temp_dir dir("save");
    std::string cfg = (dir / "saved.cfg").string();
    {
        zk::base_factory f;
        ASSERT_TRUE(f.init(quiet_args(dir)));
        // The unknown key does not make the call fail, and the known keys in the same map still
        // take effect, as the reload further down shows.
        EXPECT_TRUE(f.set_params({{"log_file_folder", dir.string()}, {"input_cnf_file", "q.cnf"},
                                  {"msat.algorithm_enable", "true"}, {"no_such_key", "1"}}));
        EXPECT_TRUE(f.set_params_from_json(R"({"show_parameters_help": true})"));
        EXPECT_FALSE(f.set_params_from_json(""));
        EXPECT_TRUE(f.save_config_file(cfg, true));
        { std::ofstream(dir / "blocker") << "x"; }
        // Saving reports failure through its result when the target folder cannot exist, here
        // because "blocker" is a regular file.
        EXPECT_FALSE(f.save_config_file((dir / "blocker" / "such" / "x.cfg").string(), false));
    }
    // The first factory is gone by now, so nothing can leak from its parameters into this one.
    zk::base_factory g;
    auto args = quiet_args(dir);
    // The config file is the only source for the values checked below; none of them is among the
    // arguments passed to g.
    args["c"] = cfg;
    ASSERT_TRUE(g.init(args));
    auto& pm = g.get_holder()->get_param_manager();
    EXPECT_EQ(pm.get_string(fw::input_cnf_file), "q.cnf");
    EXPECT_TRUE(pm.get_bool(fw::show_parameters_help));
    EXPECT_TRUE(g.get_algorithms().at(algorithm_type::msat)->is_enabled());
}

TEST(Application, StopTwiceLogsOneClosingBannerAndInitWorksAgain) {
    zk::test::temp_dir dir("stop");
    zk::base_factory f;
    ASSERT_TRUE(f.init(quiet_args(dir)));
    f.stop();
    // The second stop() must do nothing: the closing banner is counted below and has to appear
    // once.
    f.stop();
    EXPECT_TRUE(f.is_finished());
    EXPECT_FALSE(f.is_initialised());
    // Handles outlive stop() but lose their implementation, so the map can still be walked. The
    // name falls back to "no_name" and the witness data is null.
    for (auto& [type, handle] : f.get_algorithms()) {
        EXPECT_EQ(handle->get_impl(), nullptr);
        EXPECT_EQ(handle->get_name(), "no_name");
        EXPECT_EQ(f.get_witness_data(type), nullptr);
    }
    // The log file name is kept after stop(), so the log can still be read.
    std::string text = zk::test::log_of(f);
    EXPECT_EQ(count_of(text, "finished. Pid"), 1u) << text;
    EXPECT_EQ(f.start_and_run(), 0);  // handles without implementation run nothing

    ASSERT_TRUE(f.init(quiet_args(dir)));
    // init fills the handles with new implementations, which makes the factory fit for another
    // run.
    for (auto& [type, handle] : f.get_algorithms()) EXPECT_NE(handle->get_impl(), nullptr);
    EXPECT_EQ(f.start_and_run(), 0);
    f.stop();
}

TEST(Application, StartTwiceStartsOnceAndTheControlThreadEnds) {
    zk::test::temp_dir dir("start");
    zk::base_factory f;
    ASSERT_TRUE(f.init(quiet_args(dir)));
    EXPECT_TRUE(f.start());
    // A repeated start reports success but must not create a second control thread; the single
    // "[solving started]" line below proves it.
    EXPECT_TRUE(f.start());
    EXPECT_TRUE(f.is_running());
    // run() returns once solving has ended. After it the factory no longer counts as running, and
    // the control thread cannot be found by its name.
    EXPECT_EQ(f.run(), 0);
    EXPECT_FALSE(f.is_running());
    EXPECT_EQ(f.get_holder()->get_thread_manager().get_thread_by_name(f.get_control_thread_name(), true), nullptr);
    f.stop();
    std::string text = zk::test::log_of(f);
    EXPECT_EQ(count_of(text, "[solving started]"), 1u) << text;
    EXPECT_EQ(count_of(text, "[solving finished]"), 1u) << text;
    EXPECT_EQ(count_of(text, "Control thread : finished successfully"), 1u) << text;
}

TEST(Application, LogFileNameWithTheOsFolder) {
    zk::test::temp_dir dir("osfolder");
    zk::base_factory f;
    auto args = quiet_args(dir);
    args["log_os_ext_folder"] = "true";
    ASSERT_TRUE(f.init(args));
    std::string log = f.get_holder()->get_log_manager().get_log_file();
    // With this option a "win" level is put between the configured folder and the file name.
    EXPECT_EQ(log.rfind(dir.string() + "/win/", 0), 0u) << log;
}

// A factory whose algorithm creation fails, or creates nothing.
class failing_factory final : public zk::base_factory {
public:
    // Returns the chosen result and never adds an algorithm. With true, init gets past the first
    // check and has to notice the empty set by itself.
    explicit failing_factory(bool result) : result_(result) {}
    bool create_algorithms() override { return result_; }

private:
    bool result_;
};

TEST(Application, InitFailsWithoutAlgorithms) {
    zk::test::temp_dir dir("fail");
    struct row {
        bool create_result;
        const char* message;
    } rows[] = {{false, "Unable to create algorithms!"}, {true, "No algorithm has been created!"}};
    for (const row& r : rows) {
        failing_factory f(r.create_result);
        auto args = quiet_args(dir);
        EXPECT_FALSE(f.init(args));
        EXPECT_FALSE(f.is_initialised());
        // The failure message is logged before any log file is named: capture it
        // by naming one now.
        f.get_holder()->get_log_manager().set_log_file((dir / "fail").string());
        // A failed init leaves the factory uninitialised, so this call runs the whole path again
        // and logs the message once more, this time into the named file. After a successful init
        // it would return early.
        EXPECT_FALSE(f.init(args));
        EXPECT_NE(zk::test::log_of(f).find(r.message), std::string::npos) << r.message;
    }
}

TEST(Application, UuidParsing) {
    // first and last are the expected bytes 0 and 15. They are compared only for accepted texts,
    // since nothing is promised about the buffer after a refusal.
    struct row {
        const char* text;
        bool ok;
        unsigned char first, last;
    } rows[] = {
        {"{00112233-4455-6677-8899-AABBCCDDEEFF}", true, 0x00, 0xff},
        {"00112233445566778899aabbccddeeff", true, 0x00, 0xff},
        {"(10000000-0000-0000-0000-00000000000z)", true, 0x10, 0x00},  // non-hex digit counts as 0
        {"0011223344556677889900112233445", false, 0, 0},              // 31 characters
        {"{00000000-0000-0000-0000-000000000000}", false, 0, 0},
    };
    for (const row& r : rows) {
        unsigned char out[16];
        // Fills the buffer with a value that no row expects, so a byte the parser failed to write
        // cannot pass by accident.
        std::memset(out, 0xAB, sizeof(out));
        EXPECT_EQ(zk::parse_uuid(out, r.text), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(out[0], r.first) << r.text;
            EXPECT_EQ(out[15], r.last) << r.text;
        }
    }
    unsigned char out[16];
    ASSERT_TRUE(zk::parse_uuid(out, "{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    // Bytes come out in the order of the text, with no swapping inside the groups: byte 5 is 5 *
    // 0x11 = 0x55.
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(out[i], i * 0x11) << i;

    zk::base_factory f;
    EXPECT_TRUE(f.init_uuid("{00112233-4455-6677-8899-AABBCCDDEEFF}", true));
    EXPECT_EQ(f.get_uuid_bytes()[5], 0x55);
    EXPECT_FALSE(f.init_uuid("short", true));
    // The text is stored even when it cannot be parsed, so get_uuid() does not tell whether the
    // UUID is valid; the result of init_uuid does.
    EXPECT_EQ(f.get_uuid(), "short");
}

TEST(Application, ProcessWideHolderFollowsTheLiveManagers) {
    // No manager: logging and parameter reads are harmless.
    ASSERT_EQ(zk::global_manager_holder(), nullptr);
    zk::base_factory::log("dropped");
    EXPECT_FALSE(zk::store::get_bool(fw::log_file_enable));

    zk::test::temp_dir dir("two");
    // Held by pointer so that the test can destroy it midway and look at the state afterwards.
    auto older = std::make_unique<zk::base_factory>();
    ASSERT_TRUE(older->init(quiet_args(dir)));
    {
        zk::base_factory newer;
        // Construction alone makes the newer holder current; init is not needed for that.
        EXPECT_EQ(zk::global_manager_holder(), newer.get_holder());
    }
    // The newer manager died: the older one is current again and still logs.
    EXPECT_EQ(zk::global_manager_holder(), older->get_holder());
    // These static calls name no factory and go to the current holder. They must land in the log
    // of the older one, with the tags checked below.
    zk::base_factory::logl("after the newer one died", zk::logs::level_type::warning);
    zk::base_factory::log_py_encoder("from the encoder", zk::logs::level_type::notice);
    std::string text = zk::test::log_of(*older);
    EXPECT_NE(text.find("after the newer one died"), std::string::npos) << text;
    EXPECT_NE(text.find("[pyth]"), std::string::npos) << text;
    EXPECT_NE(text.find("[penc]"), std::string::npos) << text;
    older.reset();
    // With the last manager gone the pointer must go back to null and not dangle, so the static
    // log call after it has nothing to reach.
    EXPECT_EQ(zk::global_manager_holder(), nullptr);
    zk::base_factory::log("dropped again");
}

}  // namespace

// The application's syslog sink reaches a server on loopback with the
// application's log name in every datagram.
TEST(Application, SyslogSinkSendsFramedDatagramsToTheServer) {
    // The listener is bound before the factory starts, so that no early datagram is lost. Binding
    // port 514 commonly needs extra rights, hence the skip when it is refused.
    zk::test::udp_listener server(514);
    if (server.port != 514) GTEST_SKIP() << "cannot bind the syslog port on loopback";

    zk::test::temp_dir dir("syslog");
    {
        zk::base_factory f;
        auto args = quiet_args(dir);
        args["syslog_server"] = "127.0.0.1";
        ASSERT_TRUE(f.init(args));
        ASSERT_TRUE(f.start());
        EXPECT_TRUE(f.get_holder()->get_log_manager().is_syslog_output_enabled());
        zk::base_factory::log("syslog end to end");
        // Run and stop finish, and the factory is destroyed, before the server is read, so
        // everything it sent is already on its way to the socket.
        f.run();
        f.stop();
    }
    bool seen = false;
    for (const std::string& d : server.receive_all()) {
        // Every datagram must begin with the syslog priority field and name the application, since
        // each one arrives alone, without the context of the others.
        EXPECT_EQ(d.rfind("<", 0), 0u) << d;
        EXPECT_NE(d.find("[zelsolver^zelkor_engine][pid:"), std::string::npos) << d;
        seen = seen || d.find("syslog end to end") != std::string::npos;
    }
    // Needed because the loop above would also pass if no datagram had arrived. One datagram with
    // the test's own text is enough.
    EXPECT_TRUE(seen);
}
