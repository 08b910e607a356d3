// test64-stats show: a saved document of a run or a sweep rendered as its
// invocation rendered it, its runs analysed again by today's rules.
#pragma once

#include "model/options.h"
#include "model/thresholds.h"

int RunShow(const ShowOptions& options, const Thresholds& thresholds);
