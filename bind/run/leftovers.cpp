#include "run/leftovers.h"

#include "binding/restore.h"
#include "pe/dll_identity.h"
#include "report/printable.h"

namespace mvbind {

namespace {

// Whether the kept copy `kept` holds nothing that `beside` (the file it is
// a copy of) does not give back: the same bytes, the original that the
// record of either gives back.
bool GivesBack(const std::vector<std::uint8_t> &kept, const std::vector<std::uint8_t> &beside) {
    if (kept == beside) return true;
    // The DLL that --copy-dll replaced with another copy of the same DLL,
    // which it replaces without keeping it.
    if (SameDll(IdentityOf(kept.data(), kept.size()), IdentityOf(beside.data(), beside.size()))) return true;
    for (const auto &[bound, other] : {std::pair{&beside, &kept}, std::pair{&kept, &beside}}) {
        Result<bool> is_bound = IsBoundByTool(*bound);
        if (!is_bound.ok() || !*is_bound) continue;
        Result<Restored> restored = Restore(*bound);
        if (restored.ok() && restored->file.Equals(*other)) return true;
    }
    return false;
}

}  // namespace

Leftover JudgeLeftover(const Place &place, const WorkingName &w) {
    Leftover l;
    const std::string beside = Printable(place.Beside(w.beside).path());
    l.what = w.undo() ? "a copy of " + beside + " that a run which was stopped kept to put it back"
                      : "an unfinished write of a run which was stopped, beside " + beside;
    // Its process is gone when no process of its number runs, or another
    // program does, or this one: a run makes no working file before it
    // has looked at those of others.
    if (w.process != platform::ProcessId() && platform::ProcessState(w.process) == platform::Process::kTool) {
        l.what = "a working file of another run of morvalin-bind, beside " + beside;
        l.reason = "that run (process " + std::to_string(w.process) +
                   ") may still be working on it: let it end, or stop it, and run again";
        return l;
    }
    if (!w.undo()) {
        l.removable = true;
        return l;
    }
    Result<std::vector<std::uint8_t>> kept = ReadWholeFile(place);
    Result<std::vector<std::uint8_t>> file = ReadWholeFile(place.Beside(w.beside));
    if (kept.ok() && file.ok() && GivesBack(*kept, *file)) {
        l.removable = true;
        return l;
    }
    l.reason = !kept.ok()   ? "it cannot be read (" + kept.error() + ")"
               : !file.ok() ? "it may hold the only copy of " + beside + ", which cannot be read (" + file.error() +
                                  "): put it back as " + beside + ", or move it away"
                            : "it holds bytes that " + beside + " does not give back: put it back as " + beside +
                                  ", or move it away";
    return l;
}

}  // namespace mvbind
