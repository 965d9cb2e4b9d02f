#pragma once
// The interior-point and first-order LP solvers, as the LP solve dispatch calls them.
#include "tarvos/ipm/ipk_entry.h"
#include "tarvos/qp/hg_first_order_lp.h"
