#pragma once
// Model file handlers, chosen by the file name's extension.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_status.h"

enum class FilereaderRetcode : int {
    kOk = 0,
    kWarning = 1,
    kFileNotFound = 2,
    kParserError = 3,
    kNotImplemented = 4,
    kTimeout = 5,
};

class Filereader {
public:
    virtual FilereaderRetcode readModelFromFile(const HgOptions& options, const std::string& filename,
                                                HgModel& model) = 0;
    virtual HgStatus writeModelToFile(const HgOptions& options, const std::string& filename,
                                      const HgModel& model) = 0;
    virtual ~Filereader() = default;

    // The handler for the file's extension ("mps", "lp", "ems", any letter case), or none.
    static std::unique_ptr<Filereader> createForFile(const HgLogOptions& log_options, const std::string& filename);
};

class FilereaderMps : public Filereader {
public:
    FilereaderRetcode readModelFromFile(const HgOptions& options, const std::string& filename,
                                        HgModel& model) override;
    HgStatus writeModelToFile(const HgOptions& options, const std::string& filename, const HgModel& model) override;
};

class FilereaderLp : public Filereader {
public:
    FilereaderRetcode readModelFromFile(const HgOptions& options, const std::string& filename,
                                        HgModel& model) override;
    HgStatus writeModelToFile(const HgOptions& options, const std::string& filename, const HgModel& model) override;

    int lineLength = 0;  // characters written since the last line break

private:
    // Writes the formatted text, first breaking the line when it would reach 560 characters.
    void writeWrapped(FILE* file, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

class FilereaderEms : public Filereader {
public:
    FilereaderRetcode readModelFromFile(const HgOptions& options, const std::string& filename,
                                        HgModel& model) override;
    HgStatus writeModelToFile(const HgOptions& options, const std::string& filename, const HgModel& model) override;
};

// A line read up to "\n" ends at its first "\r" too ("\r\n", or a lone "\r"
// of old Mac files): the line is cut there, and the text after that "\r",
// when there is any, goes to rest. True when rest holds the next line.
bool cutAtCarriageReturn(std::string& line, std::string& rest);
std::string fileNameExtension(const std::string& filename);
std::string extractModelName(const std::string& filename);
// Rows with both sides infinite, which neither model file keeps (the LP file
// has no form for them, an MPS reader drops every N row after the first):
// a warning naming how many and `how` they are lost, and true when there are any.
bool warnFreeRowsNotKept(const HgLogOptions& log_options, const HgLp& lp, const char* how);
// The column-wise matrix, costs and column bounds an MPS reader has parsed,
// moved into lp with its sizes.
void moveColwiseModel(HgLp& lp, int num_row, int num_col, std::vector<int>& start, std::vector<int>& index,
                      std::vector<double>& value, std::vector<double>& cost, std::vector<double>& lower,
                      std::vector<double>& upper);
