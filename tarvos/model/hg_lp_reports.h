#pragma once
// Text reports about an LP and about sets of numbers: the LP listing, the
// model data analysis, value distributions, matrix sparsity, the presolve
// summary, the LiDSE candidate test and the simplex analysis histograms.
#include <limits>
#include <string>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_log.h"

struct HgValueDistribution {
    std::string title_;          // heading above the distribution, may be empty
    std::string value_label_;    // text before "values" in every count line
    int num_limits_ = 0;         // number of bin limits
    int num_zeros_ = 0;          // recorded values equal to 0
    int num_ones_ = 0;           // recorded values equal to 1
    double smallest_ = std::numeric_limits<double>::infinity();
    double largest_ = 0;
    std::vector<double> limits_; // num_limits_ increasing limits
    std::vector<int> counts_;    // num_limits_ + 1 bins: (0, l0), [l(i-1), l(i)), [l(last), inf)
    int num_values_ = 0;         // values recorded so far

};

void logLpReport(const HgLogOptions& log_options, const HgLp& lp);
void logLpColumns(const HgLogOptions& log_options, const HgLp& lp);
void logLpRows(const HgLogOptions& log_options, const HgLp& lp);
void logPackedMatrix(const HgLogOptions& log_options, std::string name, int num_vec, int num_nz, const int* start,
                     const int* index, const double* value);
std::string boundTypeText(double lower, double upper);
void analyseLpData(const HgLogOptions& log_options, const HgLp& lp);
void reportValueDistribution(const HgLogOptions* log_options, std::string name, int n, const std::vector<double>& value,
                             bool distinct_values, std::string model_name);
void reportIntValueDistribution(const HgLogOptions* log_options, std::string name, int n, const std::vector<int>& value,
                                std::string model_name);
void reportMatrixSparsity(const HgLogOptions& log_options, int num_col, int num_row, const std::vector<int>& start,
                          const std::vector<int>& index);
void logPresolveReductions(const HgLogOptions& log_options, const HgLp& lp, bool presolve_to_empty);
bool checkLiDseCandidate(const HgLogOptions& log_options, const HgLp& lp);
bool setUpValueDistribution(std::string title, std::string value_label, double min_value_limit,
                            double max_value_limit, double base_value_limit, HgValueDistribution& distribution);
bool logValueDistribution(const HgLogOptions& log_options, const HgValueDistribution& distribution, int multiplier);
