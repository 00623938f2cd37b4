#include "run/run.h"

#include "platform/platform.h"
#include "run/file_run.h"
#include "run/set_run.h"

namespace mvbind {

Ending Run(const Request &request, const ReportOut &out) {
    // Several PATHs, or a folder, are a set; one FILE is reported in full.
    bool set = request.paths.size() != 1;
    if (!set) {
        Result<platform::FileInfo> info = platform::Inspect(request.paths.front());
        set = info.ok() && info->folder;
    }
    return set ? RunSet(request, out) : RunFile(request);
}

}  // namespace mvbind
