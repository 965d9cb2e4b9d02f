// File system manager and open files.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fs/file_system.h"
#include "framework/fs/stdio_file.h"
#include "tests/framework_platform/log_capture.h"

namespace {

namespace stdfs = std::filesystem;
using zk::fs::file_open_mode;
using zk::fs::file_system;

// Gives each test its own folder on disk and its own file_system, since GoogleTest builds a new
// fixture object per test. The helpers p, put and get go through the standard library and not
// through `fs`, so files are prepared and checked independently of the code under test.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, which must end the string. It
        // therefore needs the writable buffer of a local string, and `root` is taken from it only
        // after the call has succeeded.
        std::string templ = (stdfs::temp_directory_path() / "palvex_fs_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root = templ + "/";
    }
    void TearDown() override { stdfs::remove_all(root); }

    // Plain joining is enough because `root` ends with '/'. `rel` is given without a leading
    // slash.
    std::string p(const std::string& rel) const { return root + rel; }
    // Makes the parent folders first, since an output stream does not create them, and replaces
    // any old content. The stream is a temporary, so the file is closed and complete when put
    // returns. Binary mode keeps the bytes as given.
    void put(const std::string& rel, const std::string& content) const {
        stdfs::create_directories(stdfs::path(p(rel)).parent_path());
        std::ofstream(p(rel), std::ios::binary) << content;
    }
    // Gives an empty string both for an empty file and for one that cannot be opened. A test that
    // must tell the two apart has to ask stdfs::exists as well.
    std::string get(const std::string& rel) const {
        std::ifstream in(p(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string root;  // fresh folder of each test, ends with '/'
    file_system fs;
};

// One row: what is on disk first, the operation, its expected result, and what
// must hold afterwards.
struct fs_case {
    const char* name;
    std::function<void(FilesTest&)> setup;
    std::function<bool(FilesTest&)> op;
    // Compared with the result of `op`, so a row can demand a failure. `after` must return true in
    // either case: a refused operation is also checked for what it left on disk.
    bool expected;
    std::function<bool(FilesTest&)> after;
};

// Gives the helpers of FilesTest public names and reaches `fs` through sys(). The row functions
// receive a FilesTest&, through which a derived class may not use protected members, so the rows
// work on the captured test object instead.
class FileSystemCases : public FilesTest {
public:
    using FilesTest::get;
    using FilesTest::p;
    using FilesTest::put;
    file_system& sys() { return fs; }
};

// Each row builds its starting state, runs one operation and inspects the disk. The rows capture
// local variables by reference, which holds because the loop at the end runs them before this
// function returns.
TEST_F(FileSystemCases, Table) {
    // Stand in for a missing setup and a missing after-check, so that the loop can call both
    // functions of every row without testing for empty ones.
    auto none = [](FilesTest&) {};
    auto yes = [](FilesTest&) { return true; };
    auto& self = *this;
    auto P = [&self](const char* rel) { return self.p(rel); };
    const std::vector<fs_case> cases = {
        {"write file two missing folders deep", none,
         [&](FilesTest&) {
             // The folders a and b do not exist yet and have to be made by the open. `f` goes out
             // of scope when the lambda returns, and that closes the file before the after-check
             // reads it.
             auto f = sys().open_write_file(P("a/b/c.txt"));
             return f && f->write_buf("xyz", 3) == 3;
         },
         true, [&](FilesTest&) { return stdfs::is_directory(P("a/b")) && get("a/b/c.txt") == "xyz"; }},
        {"write with backslash separators", none,
         [&](FilesTest&) { return sys().write_str_to_file(P("w\\x\\y.txt"), "data"); }, true,
         [&](FilesTest&) { return get("w/x/y.txt") == "data"; }},
        {"write empty string makes no file", none, [&](FilesTest&) { return sys().write_str_to_file(P("e.txt"), ""); },
         false, [&](FilesTest&) { return !stdfs::exists(P("e.txt")); }},
        {"write empty block", none,
         [&](FilesTest&) {
             // A block that was never resized holds no bytes. It must be refused before the file
             // is opened, otherwise an empty b.bin would stay behind.
             zk::data_block_t<unsigned char> b;
             return sys().write_to_file(P("b.bin"), b);
         },
         false, [&](FilesTest&) { return !stdfs::exists(P("b.bin")); }},
        {"create_directories existing", none, [&](FilesTest&) { return sys().create_directories(root); }, true, yes},
        {"create_directories nested", none, [&](FilesTest&) { return sys().create_directories(P("n1/n2/n3")); },
         true, [&](FilesTest&) { return stdfs::is_directory(P("n1/n2/n3")); }},
        {"create_directory one level", none, [&](FilesTest&) { return sys().create_directory(P("one")); }, true,
         [&](FilesTest&) { return stdfs::is_directory(P("one")); }},
        {"create_directory existing", [&](FilesTest&) { stdfs::create_directory(P("one")); },
         [&](FilesTest&) { return sys().create_directory(P("one")); }, true, yes},
        {"create_directory missing parent", none,
         [&](FilesTest&) { return sys().create_directory(P("no/such")); }, false,
         [&](FilesTest&) { return !stdfs::exists(P("no")); }},
        {"create_directory over a file", [&](FilesTest&) { put("f", "1"); },
         [&](FilesTest&) { return sys().create_directory(P("f")); }, false, yes},
        {"read missing file", none, [&](FilesTest&) { return sys().open_read_file(P("missing")) != nullptr; }, false,
         yes},
        {"read a folder", [&](FilesTest&) { stdfs::create_directory(P("dir")); },
         [&](FilesTest&) { return sys().open_read_file(P("dir")) != nullptr; }, false, yes},
        {"load string of a folder", [&](FilesTest&) { stdfs::create_directory(P("dir")); },
         [&](FilesTest&) {
             // On Linux the C library opens a folder for reading without an error and only the
             // read itself fails. The folder rows make sure the refusal still reaches the caller
             // of every opening and loading method.
             std::string t;
             return sys().load_str_from_file(P("dir"), t);
         },
         false, yes},
        {"load block of a folder", [&](FilesTest&) { stdfs::create_directory(P("dir")); },
         [&](FilesTest&) {
             zk::data_block_t<unsigned char> b;
             return sys().load_from_file(P("dir"), b);
         },
         false, yes},
        {"append to a folder", [&](FilesTest&) { stdfs::create_directory(P("dir")); },
         [&](FilesTest&) { return sys().open_append_file(P("dir")) != nullptr; }, false,
         [&](FilesTest&) { return stdfs::is_directory(P("dir")); }},
        {"read empty name", none, [&](FilesTest&) { return sys().open_read_file("") != nullptr; }, false, yes},
        {"write empty name", none, [&](FilesTest&) { return sys().open_write_file("") != nullptr; }, false, yes},
        {"append continues", [&](FilesTest&) { put("ap.txt", "12345"); },
         [&](FilesTest&) {
             // Size 5 is what the file held at opening. Moving to position 0 succeeds, but append
             // mode still writes at the end, so "12345" becomes "1234567" and not "67345".
             auto f = sys().open_append_file(P("ap.txt"));
             return f && f->get_file_size() == 5 && f->set_position(0) && f->write_buf("67", 2) == 2;
         },
         true, [&](FilesTest&) { return get("ap.txt") == "1234567"; }},
        {"load string", [&](FilesTest&) { put("s.txt", std::string("a\r\nb\0c", 6)); },
         [&](FilesTest&) {
             // The length 6 keeps the NUL and the 'c' in both strings. Carriage return, line feed
             // and NUL must all come back unchanged: the loader neither translates line ends nor
             // stops at a NUL.
             std::string t;
             return sys().load_str_from_file(P("s.txt"), t) && t == std::string("a\r\nb\0c", 6);
         },
         true, yes},
        {"load string of empty file", [&](FilesTest&) { put("empty", ""); },
         [&](FilesTest&) {
             // An empty file gives false just as a missing one does, so the result alone does not
             // tell a caller which of the two it met.
             std::string t;
             return sys().load_str_from_file(P("empty"), t);
         },
         false, yes},
        {"load string of missing file", none,
         [&](FilesTest&) {
             std::string t;
             return sys().load_str_from_file(P("missing"), t);
         },
         false, yes},
        {"load block of empty file", [&](FilesTest&) { put("empty", ""); },
         [&](FilesTest&) {
             // The block loader follows the same rule as the string loader: no bytes counts as a
             // failed load.
             zk::data_block_t<unsigned char> b;
             return sys().load_from_file(P("empty"), b);
         },
         false, yes},
        {"copy", [&](FilesTest&) { put("src", "payload"); },
         [&](FilesTest&) { return sys().copy_file(P("src"), P("dst/copy")); }, true,
         [&](FilesTest&) { return get("dst/copy") == "payload" && get("src") == "payload"; }},
        {"copy empty source leaves empty destination", [&](FilesTest&) { put("empty", ""); },
         [&](FilesTest&) { return sys().copy_file(P("empty"), P("out")); }, false,
         [&](FilesTest&) { return stdfs::exists(P("out")) && stdfs::file_size(P("out")) == 0; }},
        {"copy missing source creates nothing", none,
         [&](FilesTest&) { return sys().copy_file(P("missing"), P("out")); }, false,
         [&](FilesTest&) { return !stdfs::exists(P("out")); }},
        {"copy into folder whose parent is missing", [&](FilesTest&) { put("src", "x"); },
         [&](FilesTest&) { return sys().copy_file(P("src"), P("m1/m2/out")); }, false,
         [&](FilesTest&) { return !stdfs::exists(P("m1")); }},
        {"rename replaces target", [&](FilesTest&) { put("r1", "new"); put("r2", "old"); },
         [&](FilesTest&) { return sys().rename_file(P("r1"), P("r2")); }, true,
         [&](FilesTest&) { return !stdfs::exists(P("r1")) && get("r2") == "new"; }},
        {"rename missing", none, [&](FilesTest&) { return sys().rename_file(P("nope"), P("r2")); }, false, yes},
        {"remove file", [&](FilesTest&) { put("rm", "x"); }, [&](FilesTest&) { return sys().remove_file(P("rm")); },
         true, [&](FilesTest&) { return !stdfs::exists(P("rm")); }},
        {"remove missing file", none, [&](FilesTest&) { return sys().remove_file(P("missing")); }, true, yes},
        {"remove_all tree", [&](FilesTest&) { put("t/u/v", "x"); }, [&](FilesTest&) { return sys().remove_all(P("t")); },
         true, [&](FilesTest&) { return !stdfs::exists(P("t")); }},
        {"remove_all missing", none, [&](FilesTest&) { return sys().remove_all(P("missing")); }, true, yes},
        {"access of existing file", [&](FilesTest&) { put("acc", "x"); },
         [&](FilesTest&) {
             return sys().check_access(P("acc"), 0) && sys().check_access(P("acc"), 4) &&
                    sys().check_access(P("acc"), 6);
         },
         true, yes},
        {"access of missing file", none, [&](FilesTest&) { return sys().check_access(P("missing"), 0); }, false, yes},
    };
    for (const auto& c : cases) {
        // All rows fail at the same two checks below, so the row name has to be added to the
        // failure message.
        SCOPED_TRACE(c.name);
        // Emptying the folder keeps the rows independent. The row that copies an empty source
        // leaves "out" behind, and the next row, which copies a missing source, demands that "out"
        // does not exist.
        stdfs::remove_all(root);
        stdfs::create_directories(root);
        c.setup(*this);
        // These are EXPECT checks, so one failing row does not hide the results of the rows after
        // it.
        EXPECT_EQ(c.op(*this), c.expected);
        EXPECT_TRUE(c.after(*this));
    }
}

// A folder with content is neither removed nor answered with false: remove_file raises the
// standard library's error and the content stays. Callers that expect just a bool must allow for
// this. remove_all is the call that takes whole trees, as the table shows.
TEST_F(FilesTest, RemoveOfNonEmptyFolderRaises) {
    put("full/x", "1");
    EXPECT_THROW(fs.remove_file(p("full")), stdfs::filesystem_error);
    EXPECT_TRUE(stdfs::exists(p("full/x")));
}

// Loads three files into one block, with sizes 10, 10 and 3. An equal size keeps the buffer, a
// different size changes it, and the content must be new each time.
TEST_F(FilesTest, LoadBlockReusesOrResizes) {
    put("ten", "0123456789");
    zk::data_block_t<unsigned char> block;
    ASSERT_TRUE(fs.load_from_file(p("ten"), block));
    // The next line reads 10 bytes straight from the buffer, so the size has to be right first.
    // The block has no closing NUL, which is why the strings are built with a length.
    ASSERT_EQ(block.size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data), 10), "0123456789");
    put("ten", "abcdefghij");
    // Kept to compare with the pointer after the next load. Equal pointers alone could also mean
    // that nothing was loaded, so the first byte is checked for the new content.
    unsigned char* before = block.data;
    ASSERT_TRUE(fs.load_from_file(p("ten"), block));
    EXPECT_EQ(block.data, before);
    EXPECT_EQ(block.data[0], 'a');
    put("three", "xyz");
    // The size has to shrink with the file. If it stayed 10, the write below would put seven old
    // bytes after "xyz".
    ASSERT_TRUE(fs.load_from_file(p("three"), block));
    EXPECT_EQ(block.size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data), 3), "xyz");
    ASSERT_TRUE(fs.write_to_file(p("copy.bin"), block));
    EXPECT_EQ(get("copy.bin"), "xyz");
}

// The first flag asks for files and the second for folders. Names come without a path, and
// subfolders are not entered: "inner" is missing from the listing of dir.
TEST_F(FilesTest, DirectoryListAndSize) {
    // These two files hold 5 + 3 = 8 bytes, the folder size expected below, so the size call does
    // enter subfolders. Following the link would add file1 a second time and give 13.
    put("dir/file1", "12345");
    put("dir/sub/inner", "123");
    stdfs::create_symlink(p("dir/file1"), p("dir/link"));
    std::vector<std::string> names;
    ASSERT_TRUE(fs.get_directory_list(names, p("dir"), true, false));
    // The order in which a file system returns entries is not defined, so the names are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file1", "link"}));
    // `names` still holds the previous listing. Getting just "sub" shows that each call replaces
    // the list and does not add to it.
    ASSERT_TRUE(fs.get_directory_list(names, p("dir"), false, true));
    EXPECT_EQ(names, (std::vector<std::string>{"sub"}));
    // A file path lists the folder that holds it.
    ASSERT_TRUE(fs.get_directory_list(names, p("dir/sub/inner"), true, true));
    EXPECT_EQ(names, (std::vector<std::string>{"inner"}));
    // A failed listing must empty the list too, so that old names are not taken for a result.
    names = {"stale"};
    EXPECT_FALSE(fs.get_directory_list(names, p("missing"), true, true));
    EXPECT_TRUE(names.empty());
    // Symbolic links are not counted.
    EXPECT_EQ(fs.get_directory_size(p("dir")), 8u);
    // A missing folder counts as 0 bytes and raises nothing, so 0 does not prove that the folder
    // exists.
    EXPECT_EQ(fs.get_directory_size(p("missing")), 0u);
}

// The rules: backslashes become slashes, a run of separators becomes one, and the result ends with
// exactly one slash. The parts "." and ".." stay as they are. The work is done on text alone, so
// the folder need not exist. The double slash that starts a server path is shortened as well.
TEST_F(FilesTest, NormalizeFolderPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\\\data\\\\logs", "C:/data/logs/"},
        {"C:\\data\\logs\\", "C:/data/logs/"},
        {"logs", "logs/"},
        {"//server//share", "/server/share/"},
        {"a/./../b", "a/./../b/"},
        {"/", "/"},
    };
    for (auto [in, want] : cases) {
        std::string out;
        EXPECT_TRUE(fs.normalize_folder_path(out, in));
        EXPECT_EQ(out, want) << in;
    }
    // Empty input is the refused case, and it clears the output instead of leaving the old "x".
    std::string out = "x";
    EXPECT_FALSE(fs.normalize_folder_path(out, ""));
    EXPECT_TRUE(out.empty());
    // `root` ends with '/' and a backslash follows, so a mixed run has to become one slash too.
    // The getter returns the normalized form and not the text that was given.
    EXPECT_TRUE(fs.set_base_folder(root + "\\logs\\\\"));
    EXPECT_EQ(fs.get_base_folder(), root + "logs/");
}

TEST_F(FilesTest, LogFileUsesBaseFolderAndAppends) {
    ASSERT_TRUE(fs.set_base_folder(root));
    put("run.log", "first\n");
    {
        // The bare name is looked up in the base folder set above. The inner block ends the life
        // of `f`, which closes the file before get() reads it.
        auto f = fs.open_log_file("run.log");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->write_buf("second\n", 7), 7u);
    }
    EXPECT_EQ(get("run.log"), "first\nsecond\n");
    // No folder is created for a log file.
    EXPECT_FALSE(fs.open_log_file("nofolder/run.log"));
}

TEST_F(FilesTest, CurrentDirAndDiskSpace) {
    std::string cur = fs.get_current_dir();
    EXPECT_EQ(cur, stdfs::current_path().string() + "/");
    // An arbitrary marker. The query for "nodrive" fails with 0 and must leave the caller's total
    // alone.
    std::uint64_t total = 12345;
    EXPECT_EQ(fs.get_disk_space("nodrive", total), 0u);
    EXPECT_EQ(total, 12345u);
    // The file "x" does not exist, and the query still answers. The figures expected are those of
    // the file system mounted at "/": the total is the block count times the fragment size, in
    // bytes.
    std::uint64_t free_bytes = fs.get_disk_space(root + "x", total);
    struct statvfs sv {};
    ASSERT_EQ(statvfs("/", &sv), 0);
    EXPECT_EQ(total, static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize);
    // Other processes write to the disk between the two readings, so the free space may differ by
    // up to 64 MiB. f_bfree includes the blocks reserved for the superuser, unlike f_bavail.
    EXPECT_NEAR(static_cast<double>(free_bytes), static_cast<double>(sv.f_bfree) * sv.f_frsize, 64.0 * 1024 * 1024);
}

// Uses one file object for a series of opens, so the state left by one step is the start of the
// next. The order of the steps matters.
TEST_F(FilesTest, OpenFileModes) {
    auto f = zk::fs::stdio_file::create();
    // After a failed first open the object behaves like a closed one: size 0, and close has
    // nothing to close and says false.
    EXPECT_FALSE(f->open(p("missing"), file_open_mode::read));
    EXPECT_FALSE(f->is_opened());
    EXPECT_EQ(f->get_file_size(), 0u);
    EXPECT_FALSE(f->close());

    put("w", "old content");
    ASSERT_TRUE(f->open(p("w"), file_open_mode::write));
    // Opening for writing already drops the old content, before the first write. From then on the
    // size follows the writes, unlike in read mode further down.
    EXPECT_EQ(f->get_file_size(), 0u);
    EXPECT_EQ(f->write_buf("0123456789", 10), 10u);
    EXPECT_EQ(f->get_file_size(), 10u);
    char buf[8];
    EXPECT_EQ(f->read_buf(buf, 4), 0u);  // write-only
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->close());

    ASSERT_TRUE(f->open(p("w"), file_open_mode::read));
    EXPECT_EQ(f->write_buf("x", 1), 0u);  // read-only
    EXPECT_TRUE(f->set_position(7));
    EXPECT_EQ(f->get_position(), 7u);
    // From position 7 of 10 bytes only 3 are left, so a request for 8 returns 3. The count, and
    // not the size asked for, says how much of `buf` is valid.
    EXPECT_EQ(f->read_buf(buf, 8), 3u);  // short read near the end
    EXPECT_EQ(std::string(buf, 3), "789");
    // The size measured at opening stays in read mode.
    std::ofstream(p("w"), std::ios::app) << "more";
    EXPECT_EQ(f->get_file_size(), 10u);
    EXPECT_TRUE(f->set_position(0));
    std::string all;
    // The file now has 14 bytes, but read_all goes by the size measured at opening and returns the
    // first 10. Text added by another writer is seen only after a new open.
    EXPECT_TRUE(f->read_all(all));
    EXPECT_EQ(all, "0123456789");

    // A second open closes the first stream; a failed open keeps name and mode.
    put("other", "abc");
    ASSERT_TRUE(f->open(p("other"), file_open_mode::append));
    EXPECT_EQ(f->get_file_size(), 3u);
    // The append stream is given up for this attempt although the new open fails. Name and mode
    // still describe "other", so they are no proof of an open file.
    EXPECT_FALSE(f->open(p("no/such/dir/file"), file_open_mode::read));
    EXPECT_EQ(f->get_file_name(), p("other"));
    EXPECT_EQ(f->get_open_mode(), file_open_mode::append);
}

TEST_F(FilesTest, ClearTruncatesAndLeavesWriteMode) {
    put("c", "12345");
    auto f = zk::fs::stdio_file::create();
    ASSERT_TRUE(f->open(p("c"), file_open_mode::append));
    // clear() empties the file and keeps it open, but changes the mode from append to write. Code
    // that goes on writing no longer has its data forced to the end of the file.
    f->clear();
    EXPECT_TRUE(f->is_opened());
    EXPECT_EQ(f->get_open_mode(), file_open_mode::write);
    EXPECT_EQ(f->get_file_size(), 0u);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(get("c"), "");

    auto never = zk::fs::stdio_file::create();
    // With no file open, clear() must not open one. The other calls answer false or 0, so callers
    // need not ask is_opened() first.
    never->clear();
    EXPECT_FALSE(never->is_opened());
    EXPECT_FALSE(never->flush());
    EXPECT_FALSE(never->set_position(0));
    EXPECT_FALSE(never->set_position_to_end());
    EXPECT_EQ(never->get_position(), 0u);
    EXPECT_EQ(never->write_buf("x", 1), 0u);
}

// Pins the log text of the failures, and in places how often it appears. The captured text grows
// from step to step until clear(), so a count covers everything logged since then.
TEST_F(FilesTest, Messages) {
    zk::test::log_capture cap;
    ASSERT_TRUE(cap.ready());
    const std::string missing = p("missing");
    EXPECT_FALSE(fs.open_read_file(missing));
    // Error code 2 is ENOENT, no such file or directory, as the path was never created.
    EXPECT_EQ(cap.text().find("Cannot open file: <" + missing + ">. Error code: <2>") != std::string::npos, true);
    EXPECT_EQ(cap.count("Cannot open file:"), 1u);  // the file's own message is the only one
    fs.open_write_file("");
    EXPECT_TRUE(cap.contains("File name is empty !"));
    fs.write_str_to_file(p("e"), "");
    EXPECT_TRUE(cap.contains("Data (string) is empty. File: <" + p("e") + ">"));
    zk::data_block_t<unsigned char> none;
    fs.write_to_file(p("e"), none);
    EXPECT_TRUE(cap.contains("Data is empty. File: <" + p("e") + ">"));
    // A folder of the path that cannot be made: both writers name the file.
    put("plain", "x");
    zk::data_block_t<unsigned char> one;
    // The buffer must exist before the byte is set, hence ASSERT.
    ASSERT_TRUE(one.resize(1));
    one.data[0] = 'y';
    EXPECT_FALSE(fs.write_str_to_file(p("plain/sub/s.txt"), "data"));
    EXPECT_FALSE(fs.write_to_file(p("plain/sub/b.bin"), one));
    EXPECT_TRUE(cap.contains("Cannot open for writing to file  <" + p("plain/sub/s.txt") + ">"));
    EXPECT_TRUE(cap.contains("Cannot open for writing to file  <" + p("plain/sub/b.bin") + ">"));
    // A file that cannot grow, as on a full disk: the loss shows at the close, and both writers report false.
    {
        zk::test::no_room_for_files no_room;
        EXPECT_FALSE(fs.write_str_to_file(p("full.txt"), "data"));
        EXPECT_FALSE(fs.write_to_file(p("full.bin"), one));
    }
    // The size in the message is the length of the text that was to be written, "data" with 4
    // characters.
    EXPECT_TRUE(cap.contains("Cannot write data (string) to file <" + p("full.txt") + "> (size = 4)"));
    put("empty", "");
    std::string t;
    fs.load_str_from_file(p("empty"), t);
    // `none` still has no data from the step above. The string loader and the block loader log the
    // same text, which makes the count below 2.
    fs.load_from_file(p("empty"), none);
    EXPECT_EQ(cap.count("Input data size = 0!   File: <" + p("empty") + ">"), 2u);
    fs.load_str_from_file(missing, t);
    EXPECT_TRUE(cap.contains("Cannot open file: <" + missing + "> (load_str_from_file)."));
    // An empty source and a missing source both make the copy fail. The messages keep them apart:
    // the first cannot be read, the second does not exist.
    fs.copy_file(p("empty"), p("out"));
    EXPECT_TRUE(cap.contains("Cannot read file <" + p("empty") + "> !"));
    fs.copy_file(missing, p("out2"));
    EXPECT_TRUE(cap.contains("File <" + missing + "> does not exist !"));
    put("plain", "x");

    auto f = zk::fs::stdio_file::create();
    ASSERT_TRUE(f->open(p("plain"), file_open_mode::read));
    f->write_buf("x", 1);
    EXPECT_TRUE(cap.contains("File <" + p("plain") + "> was opened in read-only mode !"));
    // Opening "w" on the same object ends the read-only use of "plain", so the next message comes
    // from the opposite mode.
    ASSERT_TRUE(f->open(p("w"), file_open_mode::write));
    char c;
    f->read_buf(&c, 1);
    EXPECT_TRUE(cap.contains("File has write-only mode !"));
    EXPECT_TRUE(f->close());
    // Cleared so that the empty text afterwards proves the second close wrote nothing.
    cap.clear();
    EXPECT_FALSE(f->close());  // second close: false and silent
    EXPECT_EQ(cap.text(), "");

    // Failures of the log file itself never reach the log file.
    EXPECT_FALSE(fs.open_log_file("no/such/folder/run.log"));
    EXPECT_EQ(cap.text(), "");
}

}  // namespace

// A folder that cannot be made raises the file-system error naming
// "create_directories" and the path; the writers that make one log that error
// and give no file, and the file below the plain file is not written.
TEST_F(FileSystemCases, FoldersThatCannotBeMadeRaise) {
    put("plain", "x");
    // A plain file in the middle of the path stops folder creation for every user, the superuser
    // included. Taking away permissions would not stop a test run as root.
    const std::string below = p("plain/d1/d2");
    try {
        sys().create_directories(below);
        // Reached only when nothing was thrown. It records the failure and lets the rest of the
        // test run.
        ADD_FAILURE() << "no error raised";
    } catch (const stdfs::filesystem_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("create_directories"), std::string::npos) << what;
        EXPECT_NE(what.find(below), std::string::npos) << what;
    }
    // The capture starts after the direct call, which raises and leaves the report to its caller.
    // The three writers below catch the same error, and each logs it once, which gives the count
    // of 3.
    zk::test::log_capture cap;
    ASSERT_TRUE(cap.ready());
    EXPECT_EQ(sys().open_write_file(below + "/f.txt"), nullptr);
    EXPECT_EQ(sys().open_append_file(below + "/f.txt"), nullptr);
    EXPECT_FALSE(sys().write_str_to_file(below + "/f.txt", "data"));
    EXPECT_EQ(cap.count("filesystem error: create_directories: "), 3u) << cap.text();
    EXPECT_EQ(get("plain"), "x");
    // Ends with a path that can be made: the earlier errors leave the file_system usable.
    EXPECT_TRUE(sys().create_directories(p("n1/n2")));
}
