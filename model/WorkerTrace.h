#pragma once

#include <cstdint>

#include "model/RelaxedAtomic.h"

// Where the layout owner's worker is inside a pass: the block state machine and the automatic
// trains write a code number as they go, and the automation loop's fault report shows the last
// one. Written by the worker and by the threads that release blocks; read by the fault report.
constinit inline RelaxedAtomic<int16_t> WorkerTraceStep;
