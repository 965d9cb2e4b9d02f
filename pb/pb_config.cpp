/*
 * Checks three tuning values of PBConfigClass, turns the counters of statistic into text and
 * passes text to the log. Each setter tests its value before storing it, so a refused one leaves
 * the configuration as it was. The fields are public and can also be assigned directly; is_valid
 * applies the same limits to whatever is stored then. The statistic printers log a heading and
 * then the line built by their text method.
 */
#include "pb/pb_config.h"

#include <cstdio>

#include "framework/logs/log.h"

namespace PBL {
// The lambda hands out a pointer into s, so the text has to be consumed before this call returns.
void log_e(const std::string& s) {
    zk::logs::log_message(zk::logs::level_type::error, zk::logs::category_type::pbct, 0, "PBL::log_e", 79,
                          [&s]() -> const char* { return s.c_str(); });
}
void log_i(const std::string& s) {
    zk::logs::log_message(zk::logs::level_type::info, zk::logs::category_type::pbct, 0, "PBL::log_i", 85,
                          [&s]() -> const char* { return s.c_str(); });
}
}  // namespace PBL

bool PBConfigClass::set_commander_encoding_k(std::int32_t k) {
    if (k < 2) {
        PBL::log_e("c [PBL] error: commander_encoding_k must be at least 2, got " + std::to_string(k));
        return false;
    }
    commander_encoding_k = k;
    return true;
}

bool PBConfigClass::set_k_product_k(std::int32_t k) {
    if (k < 2) {
        PBL::log_e("c [PBL] error: k_product_k must be at least 2, got " + std::to_string(k));
        return false;
    }
    k_product_k = k;
    return true;
}

bool PBConfigClass::set_bimander_m(std::int32_t m) {
    if (m < 1) {
        PBL::log_e("c [PBL] error: bimander_m must be at least 1, got " + std::to_string(m));
        return false;
    }
    bimander_m = m;
    return true;
}

bool PBConfigClass::is_valid() const { return commander_encoding_k >= 2 && k_product_k >= 2 && bimander_m >= 1; }

std::string statistic::statistic_line() const {
    return "c amo: " + std::to_string(amo) + " amk: " + std::to_string(amk) + " pb: " + std::to_string(pb) +
           " clause: " + std::to_string(clause) + " trivial: " + std::to_string(trivial);
}

static std::string percent_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// Shares refer to these five counters only; the *_encodings counters stay out of the sum. Dividing
// the sum by 100.0 first makes each quotient a percentage: amo 1 and pb 3 give a total of 0.04,
// hence 25.000000 and 75.000000.
std::string statistic::statistic_relative_line() const {
    const std::int32_t sum = amo + trivial + clause + amk + pb;
    const double total = static_cast<double>(sum) / 100.0;
    return "c amo: " + percent_text(amo / total) + " amk: " + percent_text(amk / total) +
           " pb: " + percent_text(pb / total) + " clause: " + percent_text(clause / total) +
           " trivial: " + percent_text(trivial / total);
}

void statistic::print_statistic() const {
    PBL::log_i("c PBL statistic: ");
    PBL::log_i(statistic_line());
}

void statistic::print_statistic_relative() const {
    PBL::log_i("c PBL statistic");
    PBL::log_i(statistic_relative_line());
}
