#pragma once
// Helpers of the CNF tests: captured log texts, scratch files and the
// picosat oracle; the clause checker, brute force and minisat come from
// tests/common/sat_oracle.h.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cnf/cnf_log.h"
#include "tests/common/sat_oracle.h"
#include "tests/common/temp_files.h"

namespace cnf_test {

// Collects every message the CNF code logs on this thread while alive.
class log_capture {
public:
    log_capture() {
        zk::cnf_log::set_observer([this](zk::logs::level_type level, const std::string& text) {
            messages.emplace_back(level, text);
        });
    }
    ~log_capture() { zk::cnf_log::set_observer({}); }
    bool has(const std::string& part) const { return count(part) > 0; }
    std::size_t count(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& m : messages)
            if (m.second.find(part) != std::string::npos) ++n;
        return n;
    }
    bool has_level(const std::string& part, zk::logs::level_type level) const {
        for (const auto& m : messages)
            if (m.first == level && m.second.find(part) != std::string::npos) return true;
        return false;
    }
    std::string all() const {
        std::string s;
        for (const auto& m : messages) s += m.second + "\n";
        return s;
    }
    std::vector<std::pair<zk::logs::level_type, std::string>> messages;
};

// A fresh directory under the system temp folder, removed at the end.
class scratch_dir {
public:
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
        return file(name);
    }

private:
    zk::test::temp_dir dir_{"cnf"};
};

inline std::string read_file(const std::string& path) { return zk::test::read_file(path); }

using clause_list = zk_test::clause_list;

// Splits a 0-terminated literal stream into clauses (an unfinished tail is dropped).
inline clause_list split_stream(const std::vector<std::int32_t>& stream) {
    clause_list out;
    std::vector<int> cur;
    for (int v : stream) {
        if (v == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(v);
        }
    }
    return out;
}

using zk_test::brute_force_sat;
using zk_test::oracle_answer;
using zk_test::run_minisat;
using zk_test::satisfies;

// Runs picosat, which refuses files whose clauses disagree with the header.
// Returns its exit code (10 SAT, 20 UNSAT) and the header it parsed.
inline int run_picosat(const std::string& cnf_path, std::string* parsed_header = nullptr) {
    const std::string cmd = "/usr/bin/picosat -v '" + cnf_path + "' 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
    const int rc = ::pclose(pipe);
    if (parsed_header) {
        const std::string key = "c parsed header '";
        const std::size_t k = out.find(key);
        parsed_header->clear();
        if (k != std::string::npos) {
            const std::size_t e = out.find('\'', k + key.size());
            *parsed_header = out.substr(k + key.size(), e - k - key.size());
        }
    }
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string data_dir() {
    const char* env = std::getenv("PALVEX_DATA_DIR");
    return env ? std::string(env) : std::string(PALVEX_DATA_DIR);
}

}  // namespace cnf_test
