// The search object of each msat.msat_algorithm_type value.
#include "maxsat/omsat/search/cblin.h"
#include "maxsat/omsat/search/linear_su.h"
#include "maxsat/omsat/search/msu3.h"
#include "maxsat/omsat/search/oll.h"
#include "maxsat/omsat/search/oll_iter.h"
#include "maxsat/omsat/search/part_msu3.h"
#include "maxsat/omsat/search/wbo.h"
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

// The numbers are the option's values, so renumbering a case changes what an existing setting
// selects. Each call creates a new object and runs none of its methods.
std::shared_ptr<MaxSAT> make_search(int type) {
    switch (type) {
        case 0: return std::make_shared<WBO>();
        case 1: return std::make_shared<CBLIN>();
        case 2: return std::make_shared<LinearSU>();
        case 3: return std::make_shared<MSU3>();
        case 4: return std::make_shared<PartMSU3>();
        case 5: return std::make_shared<OLL>();
        case 6: return std::make_shared<OLL_ITER>();
        // Any other number, negative ones included, gives an empty pointer instead of a default
        // search.
        default: return nullptr;
    }
}

}  // namespace omsat
