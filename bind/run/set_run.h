// A run over a set of files: a folder (every file under it, found by its
// content), or several PATHs. The set is one unit of work:
//
// 1. Every file is read and planned, in parallel, keeping only what the
//    report and the writing need, so that memory follows the largest files
//    in work at once and not the whole set.
// 2. The report is made, in the tree's order. A file that would be refused
//    refuses the whole run, with every reason listed, unless --skip-refused.
// 3. The files are written: in place one by one, in order, each atomically
//    with its backup, and if one fails the ones already rewritten are put
//    back (write_in_place.h); with -o, a copy of the whole tree in a folder
//    that is new or empty, removed again if a write fails.
#pragma once

#include "run/ending.h"
#include "run/request.h"

namespace mvbind {

Ending RunSet(const Request &request, const ReportOut &out);

}  // namespace mvbind
