/*
 * Builds, copies and frees an HgOptions so that its records and log pointers refer to its own
 * members. Record constructors write defaults through their pointers, so the table is built before
 * values are copied in. pointLogOptionsHere comes last, because the struct assignment brings along
 * the source's pointers.
 */
#include "tarvos/base/hg_options.h"

HgOptions::HgOptions() { buildRecordTable(); }

HgOptions::HgOptions(const HgOptions& options) : HgOptionsStruct() {
    buildRecordTable();
    HgOptionsStruct::operator=(options);
    pointLogOptionsHere();
}

HgOptions& HgOptions::operator=(const HgOptions& other) {
    if (this == &other) return *this;
    if (records.empty()) buildRecordTable();
    // records lies outside HgOptionsStruct, so this copies values and leaves the table alone.
    HgOptionsStruct::operator=(other);
    log_options.log_stream = other.log_options.log_stream;
    pointLogOptionsHere();
    return *this;
}

HgOptions::~HgOptions() {
    for (OptionRecord* record : records) delete record;
    records.clear();
}

void HgOptions::pointLogOptionsHere() {
    log_options.output_flag = &output_flag;
    log_options.log_to_console = &log_to_console;
    log_options.log_dev_level = &log_dev_level;
}

void HgOptions::buildRecordTable() {
    auto add = [this](OptionRecord* record) { records.push_back(record); };
    records.reserve(128);
#include "tarvos/base/hg_option_table.inc"
    log_options.log_stream = nullptr;
    log_options.reserved_pointer_5 = nullptr;
    log_options.reserved_pointer_6 = nullptr;
    log_options.user_callback = nullptr;
    log_options.user_callback_data = nullptr;
    log_options.user_callback_active = false;
    pointLogOptionsHere();
}
