// The search object of each msat.msat_algorithm_type value.
#include "maxsat/omsat/search/linear_su.h"
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

std::shared_ptr<MaxSAT> make_search(int type) {
    switch (type) {
        case 2: return std::make_shared<LinearSU>();
        default: return nullptr;
    }
}

}  // namespace omsat
