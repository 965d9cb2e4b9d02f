// Option table, access by key, copies, the consistency check, options files
// and the log file option.
#include <filesystem>
#include <fstream>

#include "tarvos/base/hg_option_access.h"
#include "tarvos/base/hg_options.h"
#include "tests/common/temp_files.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

namespace {

// The cast is not checked, so the key must name an int option; for a record of another type,
// reading through the result is undefined. A reference cannot say "not found", so an unknown key
// throws and fails the calling test.
const OptionRecordInt& intRecord(const HgOptions& o, const std::string& key) {
    for (auto* r : o.records)
        if (r->name == key) return *static_cast<const OptionRecordInt*>(r);
    throw std::runtime_error(key);
}
// Works like intRecord, with the same duty on the caller: the key has to name a double option.
const OptionRecordDouble& doubleRecord(const HgOptions& o, const std::string& key) {
    for (auto* r : o.records)
        if (r->name == key) return *static_cast<const OptionRecordDouble*>(r);
    throw std::runtime_error(key);
}

// The same o.log_options fills both logging arguments. Setting "log_file" through here therefore
// changes the stream that LogFileOption then reads back from o.log_options.
HgOptionStatus setText(HgOptions& o, const std::string& key, const std::string& value) {
    return setLocalOptionValue(o.log_options, key, o.log_options, o.records, value);
}

// Binary mode keeps "\r\n" and a lone "\r" byte for byte, which OptionsFileLines depends on. The
// temporary stream is closed at the end of the statement, so the file is complete before it is
// read.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(TarvosOptions, TableShapeDefaultsAndConsistency) {
    TrvsLog log;
    HgOptions options;
    // This has to be an ASSERT: records[127] is read further down and would lie outside a shorter
    // table.
    ASSERT_EQ(options.records.size(), 128u);
    // Counted by the numeric value of the type, which must lie in 0 to 3 to index the array. The
    // expected counts add up to the table size: 32 + 54 + 31 + 11 = 128. A new option changes both
    // the size and one of the counts.
    int counts[4] = {};
    for (auto* r : options.records) counts[static_cast<int>(r->type)]++;
    EXPECT_EQ(counts[0], 32);
    EXPECT_EQ(counts[1], 54);
    EXPECT_EQ(counts[2], 31);
    EXPECT_EQ(counts[3], 11);
    EXPECT_EQ(options.records[0]->name, "presolve");
    EXPECT_EQ(options.records[127]->name, "centring_ratio_tolerance");
    EXPECT_EQ(options.time_limit, kHgInf);
    EXPECT_EQ(options.objective_target, -kHgInf);
    EXPECT_EQ(options.simplex_iteration_limit, 2147483647);
    EXPECT_EQ(options.mip_rel_gap, 0.0001);
    EXPECT_EQ(options.presolve, "auto");
    EXPECT_EQ(options.run_crossover, "true");
    EXPECT_EQ(options.icrash_strategy, "ICA");
    EXPECT_TRUE(options.use_warm_start && options.mip_detect_symmetry && options.mip_allow_restart);
    EXPECT_EQ(options.mip_lifting_for_probing, -1);
    EXPECT_EQ(doubleRecord(options, "objective_bound").lower_bound, -kHgInf);
    EXPECT_EQ(intRecord(options, "user_cost_scale").lower_bound, -2147483647);
    EXPECT_EQ(intRecord(options, "mip_lp_age_limit").upper_bound, 32767);
    // Descriptions are the texts written into options files: a quote in one
    // is a plain quote character, with no escape left in the text.
    const std::pair<const char*, const char*> descriptions[] = {
        {"mip_improving_solution_file",
         "File for reporting improving MIP solutions: not reported for an empty string \"\""},
        {"pdhg_e_restart_method", "Restart mode for PDHG solver: 0 => none; 1 => GPU (default); 2 => CPU "},
        {"icrash_breakpoints", "Exact subproblem solution for iCrash"},
        {"presolve", "Presolve option: <true>, <false>, <auto>"},
    };
    for (const auto& [key, text] : descriptions) {
        // Stays null when the name is missing, and the ASSERT below stops the test before the
        // pointer is used.
        const OptionRecord* found = nullptr;
        for (auto* r : options.records)
            if (r->name == key) found = r;
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->description, text) << key;
        EXPECT_EQ(found->description.find('\\'), std::string::npos) << key;
    }
    // The log options hold the address of the flag, not its value, so a later change of
    // options.output_flag is seen without linking again.
    EXPECT_EQ(options.log_options.output_flag, &options.output_flag);
    // The intact table must pass first; otherwise the rejection further down could have another
    // cause than the two changes made there.
    EXPECT_EQ(checkOptions(options.log_options, options.records), HgOptionStatus::kOk);
    EXPECT_NE(log.all().find("checkOptions: Options are OK"), std::string::npos);

    // A broken table: duplicate key and a value outside its bounds.
    options.records[1]->name = "presolve";
    // Writing the member directly goes round the bounds check of the setter, which would refuse
    // 99. Both messages are expected from a single call, so the check must not stop at the
    // duplicate name.
    options.simplex_strategy = 99;
    EXPECT_EQ(checkOptions(options.log_options, options.records), HgOptionStatus::kRejectedValue);
    std::string all = log.all();
    EXPECT_NE(all.find("checkOptions: Option 0 (\"presolve\") has the same name as option 1 \"presolve\""),
              std::string::npos);
    EXPECT_NE(all.find("checkOption: Option \"simplex_strategy\" has value 99 inconsistent with bounds [0, 4]"),
              std::string::npos);
}

TEST(TarvosOptions, CopiesKeepTheirOwnRecordsAndLogPointers) {
    HgOptions a;
    a.threads = 4;
    a.solver = "simplex";
    HgOptions b(a);
    EXPECT_EQ(b.threads, 4);
    EXPECT_EQ(b.solver, "simplex");
    // The pointer must lead into b. Taken over from a, it would make b follow a's flag and dangle
    // once a is gone.
    EXPECT_EQ(b.log_options.output_flag, &b.output_flag);
    // The value alone proves little, because a record still pointing at a.threads would also give
    // 4. The address comparison that follows settles it.
    EXPECT_EQ(*static_cast<OptionRecordInt*>(b.records[18])->value, 4);
    EXPECT_EQ(static_cast<OptionRecordInt*>(b.records[18])->value, &b.threads);
    HgOptions c;
    c = a;
    // Self-assignment must leave the table usable. An operator that released its own records
    // before reading the source would lose them here.
    c = c;
    EXPECT_EQ(c.threads, 4);
    EXPECT_EQ(c.log_options.log_dev_level, &c.log_dev_level);

    // copyLocalOptions changes nothing when any value is refused.
    HgOptions source, target;
    source.threads = 4;
    source.solver = "simplex";
    // The target is named by its records alone, so the values reach target.threads through the
    // value pointers those records hold.
    EXPECT_EQ(copyLocalOptions(source.log_options, source, target.records), HgOptionStatus::kOk);
    EXPECT_EQ(target.threads, 4);
    HgOptions bad_source, untouched;
    bad_source.threads = 7;
    bad_source.ranging = "maybe";
    TrvsLog log;
    // The threads value 7 is acceptable and only the ranging text is not. Since threads is still 0
    // afterwards, the refusal must come before anything is written.
    EXPECT_EQ(copyLocalOptions(bad_source.log_options, bad_source, untouched.records), HgOptionStatus::kRejectedValue);
    EXPECT_EQ(untouched.threads, 0);
}

TEST(TarvosOptions, TextValuesByType) {
    struct Case {
        const char* key;
        const char* text;
        HgOptionStatus status;
        const char* message;  // expected fragment of the log, or ""
    };
    // The rules differ by type. Blanks around an int are accepted but a tab is not; empty text is
    // refused for threads and output_flag but accepted for the double mip_rel_gap. "99999999999"
    // does not fit an int, whose largest value is 2147483647. The row for presolve "mip" succeeds
    // and still logs a message, so status and log are checked separately.
    const Case cases[] = {
        {"output_flag", "TRUE", HgOptionStatus::kOk, ""},
        {"output_flag", "T", HgOptionStatus::kOk, ""},
        {"output_flag", "1", HgOptionStatus::kOk, ""},
        {"output_flag", "False", HgOptionStatus::kOk, ""},
        {"output_flag", "On", HgOptionStatus::kRejectedValue, "Value \"On\" cannot be interpreted as a bool"},
        {"output_flag", "", HgOptionStatus::kRejectedValue, "Value \"\" cannot be interpreted as a bool"},
        {"threads", " 12 ", HgOptionStatus::kOk, ""},
        {"threads", "+12", HgOptionStatus::kOk, ""},
        {"threads", "12\t", HgOptionStatus::kRejectedValue, ""},
        {"threads", "1e3", HgOptionStatus::kRejectedValue, ""},
        {"threads", "", HgOptionStatus::kRejectedValue, ""},
        {"threads", "99999999999", HgOptionStatus::kRejectedValue, ""},
        {"threads", "-1", HgOptionStatus::kRejectedValue, "Value -1 for option \"threads\" is below lower bound of 0"},
        {"debug_level", "4", HgOptionStatus::kRejectedValue, "is above upper bound of 3"},
        {"time_limit", "INF", HgOptionStatus::kOk, ""},
        {"time_limit", "+Inf", HgOptionStatus::kOk, ""},
        {"time_limit", "1e3", HgOptionStatus::kOk, ""},
        {"time_limit", "nan", HgOptionStatus::kRejectedValue, ""},
        {"time_limit", "1,5", HgOptionStatus::kRejectedValue, ""},
        {"time_limit", "-1", HgOptionStatus::kRejectedValue,
         "Value -1 for option \"time_limit\" is below lower bound of 0"},
        {"objective_bound", "-inf", HgOptionStatus::kOk, ""},
        {"mip_rel_gap", "", HgOptionStatus::kOk, ""},
        {"solver", "simplex", HgOptionStatus::kOk, ""},
        {"solver", "Simplex", HgOptionStatus::kRejectedValue,
         "Value <Simplex> for solver option is not one of {<simplex>, <auto>, <ipm>, <pdhg>}"},
        {"presolve", "mip", HgOptionStatus::kOk, "Value <mip> for presolve option is not one of"},
        {"presolve", "off", HgOptionStatus::kRejectedValue, "Value <off> for presolve option is not one of"},
        {"ranging", "yes", HgOptionStatus::kRejectedValue, "Value <yes> for ranging option is not one of {<true> or <false>}"},
        {"write_model_file", " any text ", HgOptionStatus::kOk, ""},
        {"no_such_option", "1", HgOptionStatus::kNoSuchOption, "getOptionIndex: Option \"no_such_option\" is unknown"},
        {"Threads", "1", HgOptionStatus::kNoSuchOption, "is unknown"},
    };
    TrvsLog log;
    for (const Case& c : cases) {
        // A new option set for each row keeps an accepted value, such as threads = 12, from
        // reaching the next row. The second one supplies the defaults to compare with.
        HgOptions o;
        HgOptions fresh;
        log.take();
        EXPECT_EQ(setText(o, c.key, c.text), c.status) << c.key << " = '" << c.text << "'";
        std::string all = log.all();
        if (*c.message) {
            EXPECT_NE(all.find(c.message), std::string::npos) << c.key << ": " << all;
        }
        // The same five fields are compared whichever key the row uses, so a refused text that
        // landed in one of the other four would show up too.
        if (c.status != HgOptionStatus::kOk) {
            // A refused value leaves the option unchanged.
            EXPECT_EQ(o.threads, fresh.threads);
            EXPECT_EQ(o.time_limit, fresh.time_limit);
            EXPECT_EQ(o.output_flag, fresh.output_flag);
            EXPECT_EQ(o.solver, fresh.solver);
            EXPECT_EQ(o.debug_level, fresh.debug_level);
        }
    }
    // The table above checks statuses; these calls check the values stored. The int is 12 without
    // its blanks, while the string option keeps its leading and trailing blank.
    HgOptions o;
    setText(o, "threads", " 12 ");
    EXPECT_EQ(o.threads, 12);
    setText(o, "time_limit", "+Inf");
    EXPECT_EQ(o.time_limit, kHgInf);
    setText(o, "time_limit", "1e-6");
    EXPECT_EQ(o.time_limit, 1e-6);
    setText(o, "write_model_file", " any text ");
    EXPECT_EQ(o.write_model_file, " any text ");
}

TEST(TarvosOptions, TypedSettersAndGetters) {
    TrvsLog log;
    HgOptions o;
    // The type of the argument decides, not its value: 2.0 is a whole number and is still refused
    // for an int option.
    EXPECT_EQ(setLocalOptionValue(o.log_options, "threads", o.records, 2.0), HgOptionStatus::kRejectedValue);
    // The opposite direction is allowed: an int given to a double option is widened to 10.0.
    EXPECT_EQ(setLocalOptionValue(o.log_options, "time_limit", o.records, 10), HgOptionStatus::kOk);
    EXPECT_EQ(o.time_limit, 10.0);
    EXPECT_EQ(setLocalOptionValue(o.log_options, "presolve", o.records, true), HgOptionStatus::kRejectedValue);
    // NaN passes no bound check: refused.
    EXPECT_EQ(setLocalOptionValue(o.log_options, "time_limit", o.records, std::nan("")),
              HgOptionStatus::kRejectedValue);
    // The earlier value must survive the refusal. Ordered comparisons with NaN are false, so a
    // test such as "value < lower" alone would have let it through.
    EXPECT_EQ(o.time_limit, 10.0);
    std::string all = log.all();
    EXPECT_NE(all.find("setLocalOptionValue: Option \"threads\" cannot be assigned a double"), std::string::npos);
    EXPECT_NE(all.find("cannot be assigned a bool"), std::string::npos);
    EXPECT_NE(all.find("is not a number"), std::string::npos);
    // Starts outside the option's range, whose lower bound is 0, so reading 0 proves that the
    // getter wrote it.
    int threads = -1;
    double d = 0;
    EXPECT_EQ(getLocalOptionValue(o.log_options, "threads", o.records, &threads), HgOptionStatus::kOk);
    EXPECT_EQ(threads, 0);
    // Unlike the setter, the getter does not widen: an int option cannot be read into a double.
    EXPECT_EQ(getLocalOptionValue(o.log_options, "threads", o.records, &d), HgOptionStatus::kRejectedValue);
    EXPECT_NE(log.all().find("getLocalOptionValue: Option \"threads\" requires value of type HgInt, not double"),
              std::string::npos);
    // A null destination is accepted and the call still succeeds. The cast is needed to pick the
    // int version, since a bare nullptr names no value type.
    EXPECT_EQ(getLocalOptionValue(o.log_options, "threads", o.records, static_cast<int*>(nullptr)), HgOptionStatus::kOk);
}

TEST(TarvosOptions, FileOfRandomValuesReadsBackIdentical) {
    zk::test::temp_dir dir("trvs_opts");
    std::string path = (dir.path() / "options.txt").string();
    // A fixed seed draws the same values in each run, so a failure can be repeated.
    HgRandomGenerator rng(7);
    HgOptions written;
    for (auto* r : written.records) {
        // Advanced options keep their defaults here and are skipped in the comparison below as
        // well; the two conditions have to stay the same.
        if (r->advanced) continue;
        if (r->type == HgOptionType::kBool) {
            auto* b = static_cast<OptionRecordBool*>(r);
            if (r->name != "output_flag" && r->name != "log_to_console") *b->value = rng.drawInt(2) == 1;
        } else if (r->type == HgOptionType::kInt) {
            auto* i = static_cast<OptionRecordInt*>(r);
            // Taken in long long because the difference can exceed an int: with a lower bound of
            // -2147483647, as user_cost_scale has, any upper bound above 0 is enough.
            long long span = static_cast<long long>(i->upper_bound) - i->lower_bound;
            *i->value = static_cast<int>(i->lower_bound + static_cast<long long>(rng.drawFraction() * span));
        } else if (r->type == HgOptionType::kDouble) {
            auto* x = static_cast<OptionRecordDouble*>(r);
            // An infinite bound cannot be used in the interpolation: 0 times infinity is NaN and
            // other fractions give infinity. For time_limit, with range [0, inf], the draw runs
            // from 0 to 1e30, so a fraction of 0.5 gives 5e29.
            double lo = std::isinf(x->lower_bound) ? -1e30 : x->lower_bound;
            double hi = std::isinf(x->upper_bound) ? 1e30 : x->upper_bound;
            double v = lo + rng.drawFraction() * (hi - lo);
            *x->value = v == 0 ? 0 : v * (1 + rng.drawFraction() * 1e-9);  // full 17-digit values
            // The small factor above can push a value near the end of its range past the bound,
            // where the reader would refuse it. Such a value falls back to the lower end.
            if (*x->value > hi || *x->value < lo) *x->value = lo;
        } else if (r->name == "solver") {
            written.solver = "ipm";
        } else if (r->name == "write_model_file") {
            // The blank inside the name must survive, so the reader has to take the whole value
            // and not just its first word.
            written.write_model_file = "model name.mps";
        }
    }
    // Type 1 gives the options file that can be read back, and type 4, used below, gives Markdown.
    EXPECT_EQ(writeOptionsToFile(path, written.log_options, written.records, 1), HgStatus::kOk);
    HgOptions read;
    EXPECT_EQ(readOptionsFromFile(read.log_options, read, path), OptionsFileStatus::kFileOk);
    // Records are paired by position, which works because both tables come from the same
    // constructor.
    for (std::size_t i = 0; i < written.records.size(); ++i) {
        const OptionRecord* w = written.records[i];
        const OptionRecord* r = read.records[i];
        if (w->advanced) {
            continue;
        } else if (w->type == HgOptionType::kBool) {
            EXPECT_EQ(*static_cast<const OptionRecordBool*>(w)->value, *static_cast<const OptionRecordBool*>(r)->value);
        } else if (w->type == HgOptionType::kInt) {
            EXPECT_EQ(*static_cast<const OptionRecordInt*>(w)->value, *static_cast<const OptionRecordInt*>(r)->value);
        } else if (w->type == HgOptionType::kDouble) {
            // Exact equality is intended: 17 significant digits are enough to bring any double
            // back unchanged, and fewer would fail here.
            EXPECT_EQ(*static_cast<const OptionRecordDouble*>(w)->value,
                      *static_cast<const OptionRecordDouble*>(r)->value)
                << w->name;
        } else {
            EXPECT_EQ(*static_cast<const OptionRecordString*>(w)->value,
                      *static_cast<const OptionRecordString*>(r)->value);
        }
    }
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("debug_level"), std::string::npos);
    // The fragment stops before the value, which is random. The default of 0 in the header line
    // does not depend on it.
    EXPECT_NE(text.find("# [type: integer, advanced: false, range: {0, 2147483647}, default: 0]\nthreads = "),
              std::string::npos);
    // Markdown shows defaults, not values.
    std::string md = (dir.path() / "options.md").string();
    EXPECT_EQ(writeOptionsToFile(md, written.log_options, written.records, 4), HgStatus::kOk);
    std::ifstream md_in(md);
    std::string md_text((std::istreambuf_iterator<char>(md_in)), std::istreambuf_iterator<char>());
    // The time_limit in "written" is a finite drawn number, so "inf" can only come from the stored
    // default. The underscore in the heading is escaped for Markdown.
    EXPECT_NE(md_text.find("## time\\_limit\n- Time limit (seconds)\n- Type: double\n- Range: [0, inf]\n- Default: inf\n"),
              std::string::npos);
}

TEST(TarvosOptions, WriteFailuresAreErrors) {
    TrvsLog log;
    HgOptions o;
    zk::test::temp_dir dir("trvs_options_write");
    // The directory in the middle of the path is never created, so the file cannot be opened.
    const std::string missing = (dir / "missing" / "options.txt").string();
    EXPECT_EQ(writeOptionsToFile(missing, o.log_options, o.records, 1), HgStatus::kError);
    EXPECT_NE(log.all().find(missing), std::string::npos);
    // A file that cannot grow, as on a full disk.
    const std::string full = (dir / "options.txt").string();
    {
        zk::test::no_room_for_files no_room;
        // Short text can sit in the stream's buffer, so a full disk may show up only when it is
        // flushed or closed. The writer has to look at the stream after that point to return an
        // error.
        EXPECT_EQ(writeOptionsToFile(full, o.log_options, o.records, 1), HgStatus::kError);
    }
    EXPECT_NE(log.all().find("Cannot write file \"" + full + "\""), std::string::npos);
}

TEST(TarvosOptions, OptionsFileLines) {
    zk::test::temp_dir dir("trvs_optfile");
    struct Case {
        const char* content;
        OptionsFileStatus status;
        const char* message;
    };
    // Lines may end in "\r\n", a lone "\r" or nothing, and values may stand in single or double
    // quotes. A "#" after leading blanks does not start a comment. An empty value is an error for
    // threads but fine for the string write_model_file. Line numbers in messages count from 1.
    const Case cases[] = {
        {"threads = 4\r\n# comment\r\n\r\nsolver = 'ipm'\r\n", OptionsFileStatus::kFileOk, ""},
        {"threads = 4\rsolver=\"ipm\"", OptionsFileStatus::kFileOk, ""},
        {"presolve = off\n", OptionsFileStatus::kFileError, "Cannot read value \"off\" for option \"presolve\""},
        {"  # not a comment\n", OptionsFileStatus::kFileError, "Error on line 1 of options file."},
        {"threads = 4\nthreads =\n", OptionsFileStatus::kFileError, "Error on line 2 of options file."},
        {"foo = 1\n", OptionsFileStatus::kFileError, "Cannot read value \"1\" for option \"foo\""},
        {"write_model_file = \n", OptionsFileStatus::kFileOk, ""},
        {"threads 4\n", OptionsFileStatus::kFileError, "Error on line 1"},
    };
    TrvsLog log;
    for (const Case& c : cases) {
        // The name is reused for all rows; opening it for writing truncates it, so nothing of the
        // previous content remains.
        std::string path = (dir.path() / "f.txt").string();
        writeFile(path, c.content);
        HgOptions o;
        log.take();
        EXPECT_EQ(readOptionsFromFile(o.log_options, o, path), c.status) << c.content;
        if (*c.message) {
            EXPECT_NE(log.all().find(c.message), std::string::npos) << c.content;
        }
        // The search for "ipm" picks the first two rows, which differ in line ends and quotes but
        // must give the same options.
        if (c.status == OptionsFileStatus::kFileOk && std::string(c.content).find("ipm") != std::string::npos) {
            EXPECT_EQ(o.threads, 4);
            EXPECT_EQ(o.solver, "ipm");
        }
    }
    HgOptions o;
    // An empty name has a status of its own, so a caller can tell "no file asked for" from "file
    // not there".
    EXPECT_EQ(readOptionsFromFile(o.log_options, o, ""), OptionsFileStatus::kNoFileName);
    EXPECT_EQ(readOptionsFromFile(o.log_options, o, (dir.path() / "missing").string()), OptionsFileStatus::kFileError);
    EXPECT_NE(log.all().find("Options file not found"), std::string::npos);
}

TEST(TarvosOptions, LogFileOption) {
    zk::test::temp_dir dir("trvs_logopt");
    TrvsLog log;
    HgOptions o;
    std::string path = (dir.path() / "run.log").string();
    EXPECT_EQ(setText(o, "log_file", path), HgOptionStatus::kOk);
    FILE* first = o.log_options.log_stream;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(setText(o, "log_file", path), HgOptionStatus::kOk);
    EXPECT_EQ(o.log_options.log_stream, first);  // same name: not reopened
    // The copy takes over the FILE pointer and does not open the file a second time.
    HgOptions copy(o);
    EXPECT_EQ(copy.log_options.log_stream, first);
    EXPECT_EQ(setText(o, "log_file", ""), HgOptionStatus::kOk);
    EXPECT_EQ(o.log_options.log_stream, nullptr);
    // An unopenable log file is reported with its name.
    std::string bad = (dir.path() / "no_dir" / "x.log").string();
    // The parent directory does not exist, so opening fails and the stream must stay null.
    setText(o, "log_file", bad);
    EXPECT_EQ(o.log_options.log_stream, nullptr);
    EXPECT_NE(log.all().find("hgOpenLogFile: Cannot open log file \"" + bad + "\""), std::string::npos);
}

TEST(TarvosOptions, TextUtilities) {
    // The second argument is the position to start from. The end is one past the last letter: two
    // blanks and three letters give 5.
    EXPECT_EQ(firstWord("  abc def", 0), "abc");
    EXPECT_EQ(firstWordEnd("  abc def", 0), 5u);
    // Starting at the length of the text is allowed and gives an empty word, with the end staying
    // at the start position.
    EXPECT_EQ(firstWord("abc", 3), "");
    EXPECT_EQ(firstWordEnd("abc", 3), 3u);
    EXPECT_TRUE(isBlankString(" \t", 0));
    EXPECT_EQ(firstWord("abc   ", 3), "");
    // Trimming works on the ends, removing the blank, the quotes and the tab here, and leaves the
    // blank between x and y.
    std::string s = " \"x y\"\t";
    EXPECT_EQ(trimString(s, kHgOptionTrimChars), "x y");
    // Nothing remains to keep, so a search for the first character to keep finds none; the result
    // must be empty and not an invalid range.
    std::string blank = "  ";
    EXPECT_EQ(trimString(blank, " "), "");
}
