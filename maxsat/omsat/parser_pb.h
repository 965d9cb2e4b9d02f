#pragma once
// OPB pseudo-Boolean files into a MaxSAT formula: the "min:" line becomes the
// objective, every linear constraint one or two PB records handed to the
// formula (which files them as clauses, cardinality or PB constraints).
// Coefficients and bounds are 64-bit; a value beyond that, a term without a
// coefficient (a product of variables) or a constraint without relation is
// refused with the line number.
#include <cstdint>
#include <memory>
#include <string>

#include "maxsat/omsat/formula.h"

namespace omsat {

class ParserPB {
public:
    virtual ~ParserPB() = default;

    bool parsePBFormula(const std::string& file_name, std::shared_ptr<MaxSATFormula>& f);
    virtual bool parse(const std::string& file_name);
    // Parses a text as the content of a file (for callers holding it in memory).
    bool parse_text(const std::string& text, std::shared_ptr<MaxSATFormula>& f);

protected:
    virtual bool parseLine();
    virtual bool parseCostFunction();
    virtual bool parseConstraint();
    virtual bool readTerm(std::int64_t& coeff, std::string& name);
    virtual std::int32_t getVariable(const std::string& name);
    bool readInteger(std::int64_t& value, bool& digits);
    bool parse_buffer();

    std::string file_name_;                 // file being read
    std::string text_;                      // whole file followed by one NUL
    std::uint64_t pos_ = 0;                 // read position in text_
    std::int32_t line_ = 1;                 // line of the read position, from 1
    std::shared_ptr<MaxSATFormula> formula_;  // target
    bool fault_ = false;                    // a term could not be read (logged)
    // What the file says of itself against what it holds: the counts of a
    // "* #variable= N #constraint= M" comment before the first statement (-1
    // without one), the names and constraint lines read, and the line of the
    // objective read last (0: none yet).
    std::int64_t header_vars_ = -1;
    std::int64_t header_constraints_ = -1;
    std::int64_t names_read_ = 0;
    std::int64_t constraints_read_ = 0;
    std::int32_t objective_line_ = 0;
    bool statement_seen_ = false;

private:
    char at() const { return text_[pos_]; }
    void skip_spaces() {
        while (text_[pos_] == ' ' || text_[pos_] == '\t') ++pos_;
    }
    void skip_line();
    void read_header_counts();
    void check_header_counts() const;
    bool add_term(std::int64_t c, const std::string& name, weights_t& coeffs, lits_t& lits, std::int64_t& offset,
                  bool objective);
};

}  // namespace omsat
