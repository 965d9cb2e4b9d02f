#!/usr/bin/env bash
# Set-up, build and the main job: the example program of examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
PY=${PYTHON:-python3}
exec $PY examples/main_job.py "$@"
