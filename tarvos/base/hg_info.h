/*
 * Keeps each run result as a plain field of HgInfoStruct and adds descriptors that reach the same
 * fields through pointers. HgInfo inherits the fields and owns the InfoRecord objects, so a value
 * set directly on the object is also what its descriptor sees. The lookup and write functions take
 * the descriptor vector and the validity flag as separate arguments and do not need the HgInfo
 * itself.
 */
#pragma once
// Run information: iteration counts, solution statuses, objective, MIP bound
// and gap, infeasibility counts, maxima and sums, with a table of 22 named,
// typed descriptors for lookup by name, writing and the debug checks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_status.h"

class HgOptions;
struct HgSolution;

// The tag names the width behind the value pointer. Each derived record passes its own tag to the
// base constructor, so tag and pointer type agree from the start.
enum class HgInfoType : int { kInt64 = -1, kInt = 1, kDouble = 2 };

class InfoRecord {
public:
    HgInfoType type;
    std::string name;
    std::string description;
    bool advanced;
    InfoRecord(HgInfoType t, std::string n, std::string d, bool a)
        : type(t), name(std::move(n)), description(std::move(d)), advanced(a) {}
    // Records are held as InfoRecord pointers, so deleting one through the base needs this to be
    // virtual.
    virtual ~InfoRecord() = default;
};

class InfoRecordInt64 : public InfoRecord {
public:
    std::int64_t* value;
    std::int64_t default_value = 0;
    // Building a record writes the default through v at once, so v must point to a live field, and
    // a value already there is lost. Fields have to be filled after their records exist.
    InfoRecordInt64(std::string n, std::string d, bool a, std::int64_t* v)
        : InfoRecord(HgInfoType::kInt64, std::move(n), std::move(d), a), value(v) {
        *value = default_value;
    }
};

class InfoRecordInt : public InfoRecord {
public:
    int* value;
    int default_value;
    InfoRecordInt(std::string n, std::string d, bool a, int* v, int dv)
        : InfoRecord(HgInfoType::kInt, std::move(n), std::move(d), a), value(v), default_value(dv) {
        *value = default_value;
    }
};

class InfoRecordDouble : public InfoRecord {
public:
    double* value;
    double default_value;
    InfoRecordDouble(std::string n, std::string d, bool a, double* v, double dv)
        : InfoRecord(HgInfoType::kDouble, std::move(n), std::move(d), a), value(v), default_value(dv) {
        *value = default_value;
    }
};

struct HgInfoStruct {
    // Passed on as the valid argument of the lookup and write functions; the numbers below mean
    // nothing while it is false.
    bool valid = false;
    std::int64_t mip_node_count = 0;
    int simplex_iteration_count = 0;
    int ipm_iteration_count = 0;
    int crossover_iteration_count = 0;
    int pdhg_iteration_count = 0;
    int qp_iteration_count = 0;
    int primal_solution_status = 0;  // 0 none, 1 infeasible point, 2 feasible point
    int dual_solution_status = 0;
    int basis_validity = 0;          // 0 invalid, 1 valid
    double objective_function_value = 0;
    double mip_dual_bound = 0;
    double mip_gap = 0;              // percent
    double max_integrality_violation = 0;
    int num_primal_infeasibilities = 0;
    double max_primal_infeasibility = 0;
    double sum_primal_infeasibilities = 0;
    int num_dual_infeasibilities = 0;
    double max_dual_infeasibility = 0;
    double sum_dual_infeasibilities = 0;
    double max_complementarity_violation = 0;
    double sum_complementarity_violations = 0;
    double primal_dual_integral = 0;

    HgInfoStruct() = default;
    HgInfoStruct(const HgInfoStruct&) = default;
    // Copies the values alone, which lets HgInfo take over results without touching its own
    // descriptors.
    HgInfoStruct& operator=(const HgInfoStruct&) = default;
    virtual ~HgInfoStruct() = default;
    void invalidate();
};

class HgInfo : public HgInfoStruct {
public:
    std::vector<InfoRecord*> records;  // 22 owned descriptors in table order, pointing into this object

    HgInfo();
    // Copying needs its own code because the records point into their object: a memberwise copy
    // would share the source's descriptors, read the source's fields and give the records two
    // owners.
    HgInfo(const HgInfo& info);
    HgInfo& operator=(const HgInfo& info);
    ~HgInfo() override;

private:
    void initRecords();
    void deleteRecords();
};

using InfoRecords = std::vector<InfoRecord*>;

// 0 found, 1 unknown name, 2 wrong type, 3 info not valid.
int getInfoValue(const HgLogOptions& log_options, const std::string& name, bool valid, const InfoRecords& records,
                 std::int64_t& value);
// The caller's variable picks the overload, and a non-const reference does not convert between
// number types, so a 64-bit count needs a std::int64_t variable.
int getInfoValue(const HgLogOptions& log_options, const std::string& name, bool valid, const InfoRecords& records,
                 int& value);
int getInfoValue(const HgLogOptions& log_options, const std::string& name, bool valid, const InfoRecords& records,
                 double& value);

bool writeInfoRecord(FILE* file, const InfoRecordInt64& record, int file_type);
bool writeInfoRecord(FILE* file, const InfoRecordInt& record, int file_type);
bool writeInfoRecord(FILE* file, const InfoRecordDouble& record, int file_type);
// kOk, kWarning (nothing written: invalid info outside Markdown), kError (write failed).
HgStatus writeInfoToFile(FILE* file, bool valid, const InfoRecords& records, int file_type);
// Opens, writes and closes the named file; kError naming it on failure.
HgStatus writeInfoToFile(const std::string& filename, const HgLogOptions& log_options, bool valid,
                         const InfoRecords& records, int file_type);

int debugCheckInfo(const HgOptions& options, const HgSolution& solution, const HgInfo& info,
                   HgModelStatus model_status);
int debugNoInfo(const HgInfo& info);
