#pragma once
// Proof file writer: clausal (DRAT), LRAT, FRAT records in binary or text
// form, or the steps of a pseudo-Boolean proof, one record per event.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/fs/i_file.h"
#include "sat/cdst/proof/proof.h"

namespace cdst {

class Tracer : public Observer {
public:
    Tracer(std::shared_ptr<zk::fs::i_file> f, std::string name, bool binary_on, bool lrat_on, bool frat_on,
           bool veripb_on);

    // Clausal forms write nothing for originals; FRAT writes "o" records.
    bool add_original_clause(const raw_clause& c) override;
    // Derived clause without chain (chains off): DRAT, or FRAT without hints.
    bool add_derived_clause(const raw_clause& c) override;
    // Deletion: DRAT / FRAT record, or an id collected for the next LRAT record.
    bool delete_clause(const raw_clause& c) override;
    // FRAT "f" record of a clause alive at the end; nothing in other forms.
    bool finalize_clause(const raw_clause& c) override;
    // Derived clause with its chain, in the form the modes choose.
    bool add_derived_clause(const raw_clause& c, const std::vector<unsigned>& chain);
    void set_first_id(unsigned first);
    void finalize_proof(unsigned empty_clause_id);

    std::string file_name;                    // proof file name, quoted in warnings
    std::shared_ptr<zk::fs::i_file> file;     // open output, empty when none
    bool binary, lrat, frat, veripb;          // record form
    std::uint64_t added = 0;                  // derived records written
    std::uint32_t latest_id = 0;              // id of the last LRAT addition (first free id at start)
    std::vector<unsigned> delete_ids;         // deletions waiting for the next LRAT addition

    bool put_binary_lit(int lit);

private:
    bool put_byte(unsigned char b);
    bool put_varint(std::uint64_t x);
    bool put_text(const std::string& s);
    bool ok(bool written);
    bool drat_add(const raw_clause& c);
    bool lrat_add(const raw_clause& c, const std::vector<unsigned>& chain);
    // with_hints: the 'l' record follows (for a clause that comes with its chain, empty or not)
    bool frat_add(const raw_clause& c, const std::vector<unsigned>& chain, bool with_hints);
    bool veripb_add(const raw_clause& c, const std::vector<unsigned>& chain);
    bool frat_record(char tag, const raw_clause& c);
    bool flush_deletions();
    bool missing_file(const char* fn, const char* what);  // fn: the logging operation
    std::string text;                         // scratch of one text record
};

// Opens s.opts.proof_file (when set) and attaches a tracer whose form follows
// binary_mode, lrat_use, lrat_frat and lrat_veri_pb; first_id is the number of
// original clauses. False (logged) when the file cannot be opened.
bool attach_proof_file(InternalState& s, unsigned first_id);

}  // namespace cdst
