// A second source file with a ring of its own, for the ring tests.
#include <cstdint>

#include "framework/text/ring_format.h"

namespace zk::test {

const char* format_in_other_file(int value) { return zk::ring_format("other %d", value).c_str(); }

}  // namespace zk::test
