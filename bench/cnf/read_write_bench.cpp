// Reads a DIMACS file with the CNF reader and writes it back; prints the
// counts and the time of each step. Usage: read_write_bench <in.cnf> <out-base>
#include <chrono>
#include <cstdio>

#include "cnf/cnf_parser.h"

// Times a parse and then a save of the same storage, in the format the parser found. The save runs
// even after a failed parse as long as a storage exists, so the line shows both flags, and the
// exit code is 0 only when both steps succeeded.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <in.cnf|in.wcnf> <out-base>\n", argv[0]);
        return 2;
    }
    using clock = std::chrono::steady_clock;
    zk::cnf_parser parser;
    parser.set_cnf_file_name(argv[1]);
    const auto t0 = clock::now();
    const bool ok = parser.parse_cnf_data();
    const auto t1 = clock::now();
    // Fetched after t1, so this call counts towards write_ms.
    auto storage = parser.get_cnf_storage();
    // Without a storage there is nothing to count or write; the parser's position record supplies
    // the error text.
    if (!storage) {
        std::fprintf(stderr, "no storage: %s\n", parser.get_position().error_desc.c_str());
        return 1;
    }
    const bool saved = storage->save_to_file(argv[2], storage->get_format(), nullptr);
    const auto t2 = clock::now();
    std::printf("parsed=%d saved=%d vars=%llu clauses=%llu ints=%llu read_ms=%.1f write_ms=%.1f\n", ok, saved,
                static_cast<unsigned long long>(storage->get_variable_count()),
                static_cast<unsigned long long>(storage->get_received_clauses_count()),
                static_cast<unsigned long long>(storage->get_input_lits_count()),
                std::chrono::duration<double, std::milli>(t1 - t0).count(),
                std::chrono::duration<double, std::milli>(t2 - t1).count());
    return ok && saved ? 0 : 1;
}
