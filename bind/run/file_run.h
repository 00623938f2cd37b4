// A run over one FILE: --check (or FILE alone), or its output written to
// OUT or in place. It is a set of one, planned and written as each file of
// a set is (file_plan.h, write_in_place.h), that keeps the full report of
// the one file.
#pragma once

#include "run/ending.h"
#include "run/request.h"

namespace mvbind {

Ending RunFile(const Request &request);

}  // namespace mvbind
