#include "run/write_in_place.h"

namespace mvbind {

std::optional<Message> WriteInPlace(Transaction &t, const InPlace &work, Progress &progress) {
    const std::size_t writes = work.copies.size() + work.files.size();
    std::size_t done = 0;
    for (const DllCopy *copy : work.copies) {
        Status s = WriteDllCopy(t, *copy, ++done == writes);
        if (!s.ok()) return Message{copy->name, s.error()};
    }
    for (std::size_t k = 0; k < work.files.size(); ++k) {
        const FilePlan &plan = *work.files[k];
        progress.Begin(plan.input);
        Prepared file;
        Status s = work.prepare(k, file);
        if (s.ok()) s = WriteFile(t, plan, file.input, file.read, *file.product, ++done == writes);
        if (!s.ok()) return Message{plan.to.name, s.error()};
        progress.Done();
    }
    progress.Finish();
    return std::nullopt;
}

Ending Failed(Transaction &t, Message failure, const std::string &taken_back) {
    const std::vector<Message> left = t.Rollback();
    Ending end = Stopped(failure.file, failure.text);
    end.messages.insert(end.messages.end(), left.begin(), left.end());
    if (!left.empty())
        end.messages.push_back({"", "not everything could be taken back"});
    else if (!taken_back.empty())
        end.messages.push_back({"", taken_back});
    return end;
}

Ending Done(Transaction &t, std::string report) {
    const Status committed = t.Commit();
    Ending end;
    end.messages = t.Notes();
    if (!committed.ok()) {
        end.exit = Ending::Exit::kError;
        end.messages.push_back({"", "the files are written, but " + committed.error()});
        return end;
    }
    end.report = std::move(report);
    return end;
}

}  // namespace mvbind
