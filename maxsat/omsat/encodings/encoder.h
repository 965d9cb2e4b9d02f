#pragma once
// The one entry through which the searches turn cardinality, at-most-one and
// pseudo-Boolean constraints into clauses: it owns one object of each of the
// seven encodings and forwards each request to the one its code selects.
#include "maxsat/omsat/encodings/adder.h"
#include "maxsat/omsat/encodings/cnetworks.h"
#include "maxsat/omsat/encodings/gte.h"
#include "maxsat/omsat/encodings/ladder.h"
#include "maxsat/omsat/encodings/mtotalizer.h"
#include "maxsat/omsat/encodings/swc.h"
#include "maxsat/omsat/encodings/totalizer.h"

namespace omsat {

enum card_code : std::int32_t { CARD_CNETWORKS = 0, CARD_TOTALIZER = 1, CARD_MTOTALIZER = 2 };
enum pb_code : std::int32_t { PB_SWC = 0, PB_GTE = 1, PB_ADDER = 2 };
enum amo_code : std::int32_t { AMO_LADDER = 0 };
enum incremental_code : std::int32_t { INCREMENTAL_NONE = 0, INCREMENTAL_BLOCKING = 1, INCREMENTAL_WEAKENING = 2,
                                       INCREMENTAL_ITERATIVE = 3 };

class Encoder {
public:
    Encoder(int incremental = 0, int cardinality = 1, int amo = 0, int pb = 1);
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void reconfigure(int incremental, int cardinality, int amo, int pb);
    void setSolvers(const std::shared_ptr<glcs::i_solver>& g, const std::shared_ptr<cd_unit>& c);
    void setSolverUnit(solver_unit_type unit);

    bool encodeAMO(const lits_t& lits);
    bool encodeCardinality(const lits_t& lits, std::int64_t k);
    bool updateCardinality(std::int64_t k);
    bool buildCardinality(const lits_t& lits, std::int64_t k);
    bool joinEncoding(const lits_t& lits, std::int64_t k);
    bool incUpdateCardinality(const lits_t& join, const lits_t& lits, std::int64_t k, lits_t& assumptions);
    bool addCardinality(Encoder& other, std::int64_t k);
    bool hasCardEncoding() const;

    bool encodePB(const lits_t& lits, const weights_t& coeffs, std::uint64_t k);
    std::int32_t predictPB(const lits_t& lits, const weights_t& coeffs, std::uint64_t k);
    bool updatePB(std::uint64_t k);
    bool updatePBA(lits_t& assumptions, std::uint64_t k);
    bool hasPBEncoding() const;

    Totalizer& totalizer() { return totalizer_; }
    const Totalizer& totalizer() const { return totalizer_; }

    int incremental_strategy = 0;  // 0 none, 1 blocking, 2 assumptions, 3 iterative (totalizer only)
    int card_encoding = 1;         // 0 cardinality networks, 1 totalizer, 2 modulo totalizer
    int pb_encoding = 1;           // 0 SWC, 1 GTE, 2 Adder
    int amo_encoding = 0;          // 0 ladder

private:
    template <typename F>
    void for_each(F f) {
        f(ladder_);
        f(cnetworks_);
        f(mtotalizer_);
        f(totalizer_);
        f(adder_);
        f(swc_);
        f(gte_);
    }

    Ladder ladder_;
    CNetworks cnetworks_;
    MTotalizer mtotalizer_;
    Totalizer totalizer_;
    Adder adder_;
    SWC swc_;
    GTE gte_;
    lits_t lits_copy_;     // private copies handed to the PB encodings
    weights_t coeffs_copy_;
};

}  // namespace omsat
