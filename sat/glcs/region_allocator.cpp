/*
 * Reports the three ways the clause region can fail to grow or to number a new clause. The
 * functions only log; the allocator itself then returns false or CRef_Undef to its caller.
 */
#include "sat/glcs/region_allocator.h"

#include "framework/logs/log.h"

namespace glcs::region_detail {

void log_capacity_overflow(std::uint32_t next, std::uint32_t prev) {
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::RegionAllocator<unsigned int>::capacity",
           "OutOfMemoryException - Capacity: new capacity (%d) < prev capacity (%d)", static_cast<int>(next),
           static_cast<int>(prev));
}

void log_realloc_failed() {
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs,
           "glcs::RegionAllocator<unsigned int>::xrealloc_mem", "OutOfMemoryException - xrealloc_mem: mem is null");
}

// next is a 64-bit end position cut to 32 bits: 4294967290 + 10 is logged as 4.
void log_handle_overflow(std::uint32_t next, std::uint32_t prev) {
    ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::RegionAllocator<unsigned int>::alloc",
           "OutOfMemoryException - Handle overflow: new size (%d) < prev size (%d)", static_cast<int>(next),
           static_cast<int>(prev));
}

}  // namespace glcs::region_detail
