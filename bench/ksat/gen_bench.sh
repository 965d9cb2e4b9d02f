#!/bin/bash
# Writes the generated benchmark set of ksat (see gen_bench.py for the
# families); no outside generator is needed.
# Usage: bench/ksat/gen_bench.sh <outdir>
set -e
exec python3 "$(dirname "$0")/gen_bench.py" "${1:-/tmp/ksat_bench}"
