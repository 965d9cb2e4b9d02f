#pragma once
// The at-most-one family.
#include "pb/encoders/amo_common.h"
#include "pb/encoders/pairwise_amo_encoder.h"
#include "pb/encoders/nested_amo_encoder.h"
#include "pb/encoders/commander_amo_encoder.h"
#include "pb/encoders/binary_amo_encoder.h"
#include "pb/encoders/k_product_amo_encoder.h"
#include "pb/encoders/sequential_amo_encoder.h"
#include "pb/encoders/bimander_amo_encoder.h"
