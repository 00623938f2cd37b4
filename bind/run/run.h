// morvalin-bind's work behind its command line: a run over one FILE, or
// over a set (a folder, or several PATHs). A run reads and checks
// everything first: each input, what it becomes, the DLL to copy, every
// destination, the report. Only then does it write, the DLL copies first and
// the programs last; a failure on the way takes back what the run made.
// Nothing here prints but the progress line and a report that is written
// as the run goes, through `out`: the run ends in a value that the caller
// shows.
#pragma once

#include "run/ending.h"
#include "run/request.h"

namespace mvbind {

Ending Run(const Request &request, const ReportOut &out);

}  // namespace mvbind
