#include "run/write_in_place.h"

#include <exception>
#include <new>

namespace mvbind {

Status Guarded(const std::function<Status()> &step) {
    try {
        return step();
    } catch (const std::bad_alloc &) {
        return Fail("out of memory");
    } catch (const std::exception &e) {
        return Fail(std::string("internal error: ") + e.what());
    }
}

std::optional<Message> WriteInPlace(Transaction &t, const InPlace &work, Progress &progress) {
    const std::size_t writes = work.copies.size() + work.files.size();
    std::size_t done = 0;
    for (const DllCopy *copy : work.copies) {
        const bool last = ++done == writes;
        Status s = Guarded([&] { return WriteDllCopy(t, *copy, last); });
        if (!s.ok()) return Message{copy->name, s.error()};
    }
    for (std::size_t k = 0; k < work.files.size(); ++k) {
        const FilePlan &plan = *work.files[k];
        progress.Begin(plan.input);
        const bool last = ++done == writes;
        Status s = Guarded([&] {
            Prepared file;
            Status prepared = work.prepare(k, file);
            if (!prepared.ok()) return prepared;
            return WriteFile(t, plan, file.input, file.read, *file.product, last);
        });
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
    if (!left.empty()) {
        end.exit = Ending::Exit::kLeftChanged;
        end.messages.push_back({"", "not everything could be taken back: the files named above are left changed"});
    } else if (!taken_back.empty()) {
        end.messages.push_back({"", taken_back});
    }
    return end;
}

Ending Done(Transaction &t, std::string report) {
    const Status committed = t.Commit();
    Ending end;
    end.messages = t.Notes();
    // The files are written as the report says; what is left beside them
    // is named.
    end.report = std::move(report);
    if (!committed.ok()) {
        end.exit = Ending::Exit::kLeftChanged;
        end.messages.push_back({"", "the files are written, but " + committed.error()});
    }
    return end;
}

}  // namespace mvbind
