#pragma once
// Fixed-format MPS reader: names from fixed character columns 5-12 and 15-22
// (second pair 40-47), values from columns 25 and 50, so names may hold inner
// blanks. Sections are recognised by their header word; the model is filled
// only when the whole file was read.
#include <string>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/io/hg_filereader.h"

// kOk, kFileNotFound or kParserError; warning_issued tells of ignored entries.
FilereaderRetcode readMPS(const HgLogOptions& log_options, const std::string& filename, HgModel& model,
                          int keep_n_rows, bool& warning_issued);

// Whether some name holds a blank (logged to the developer log with its index).
bool hasNamesWithSpaces(const HgLogOptions& log_options, const std::vector<std::string>& names);
