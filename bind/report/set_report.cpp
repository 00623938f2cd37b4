#include "report/set_report.h"

#include <array>
#include <nlohmann/json.hpp>

#include "report/file_report.h"
#include "report/printable.h"

namespace mvbind {

namespace {

// The groups in the order the report gives them.
constexpr std::array kGroups = {Outcome::kBound,    Outcome::kToBind,  Outcome::kNothing, Outcome::kRestored,
                                Outcome::kNotBound, Outcome::kSkipped, Outcome::kRefused, Outcome::kLeftover};

std::string Names(Selection selection) { return SelectionNames(selection, ", "); }

Selection BoundNames(const Summary &s) {
    Selection bound = 0;
    for (std::size_t i = 0; i < s.uses.size(); ++i)
        for (const NameUse &u : s.uses[i])
            if (u.kind == UseKind::kBound) bound |= Selection{1} << i;
    return bound;
}

// What follows a file's name on its line.
std::string Detail(const SetReportInput &in, const FileResult &r) {
    const BindFacts *f = r.facts ? &*r.facts : nullptr;
    std::string d;
    switch (r.outcome) {
        case Outcome::kBound:
            d = r.summary ? Names(BoundNames(*r.summary)) : std::string();
            if (in.writes && f != nullptr && !f->changed) d += " (bound before)";
            break;
        case Outcome::kToBind:
            if (f != nullptr && f->binding_removed)
                d = "the earlier binding would be removed";
            else if (f != nullptr)
                d = Names(f->moved);
            if (f != nullptr && f->started_from_original && !f->binding_removed)
                d += EqualsIgnoreCase(f->earlier_dll, in.target) ? " (bound before, with another selection)"
                                                                 : " (bound before, to " + f->earlier_dll + ")";
            break;
        case Outcome::kNothing:
            if (f != nullptr && f->binding_removed) d = "the earlier binding was removed";
            if (r.left != 0)
                d += std::string(d.empty() ? "" : "; ") + "left to the system: " + Names(r.left) +
                     " (delay-loaded, or not by name)";
            break;
        case Outcome::kSkipped:
        case Outcome::kRefused: d = r.reason; break;
        case Outcome::kLeftover:
            d = r.reason + (!r.removable           ? std::string()
                            : in.removes_leftovers ? " (removed)"
                            : in.writes            ? " (left as it is: a run in place removes it)"
                                                   : " (a run in place removes it)");
            break;
        default: break;
    }
    return d;
}

std::size_t Count(const std::vector<FileResult> &results, Outcome outcome) {
    std::size_t n = 0;
    for (const FileResult &r : results) n += r.outcome == outcome ? 1 : 0;
    return n;
}

// The regular files that are not programs (folders and links are no files).
std::size_t OtherFiles(const SetReportInput &in) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < in.results->size(); ++i)
        n += (*in.results)[i].outcome == Outcome::kData && in.entries[i].file ? 1 : 0;
    return n;
}

bool Program(Outcome o) { return o != Outcome::kData && o != Outcome::kBackup && o != Outcome::kLeftover; }

// Where a file was written, for its report: its output, or itself.
std::string Written(const SetReportInput &in, std::size_t i) {
    const FileResult &r = (*in.results)[i];
    if (!in.writes || !r.changes) return std::string();
    return in.output_of.empty() ? in.entries[i].path : in.output_of[i];
}

// A working file of a stopped run, for the JSON report.
nlohmann::ordered_json LeftoverObject(const SetReportInput &in, std::size_t i) {
    const SetEntry &e = in.entries[i];
    const FileResult &r = (*in.results)[i];
    nlohmann::ordered_json j;
    j["file"] = Printable(e.relative.empty() ? e.path : e.relative);
    j["root"] = Printable(e.root);
    j[r.removable ? "what" : "reason"] = Printable(r.reason);
    j["removed"] = r.removable && in.removes_leftovers;
    return j;
}

}  // namespace

const char *OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::kData: return "other file";
        case Outcome::kBackup: return "backup";
        case Outcome::kBound: return "bound";
        case Outcome::kToBind: return "to bind";
        case Outcome::kNothing: return "nothing to bind";
        case Outcome::kSkipped: return "skipped";
        case Outcome::kRefused: return "refused";
        case Outcome::kRestored: return "restored";
        case Outcome::kNotBound: return "not bound by morvalin-bind";
        case Outcome::kLeftover: return "left by a run that was stopped";
    }
    return "";
}

Selection LeftAcross(const std::vector<FileResult> &results) {
    Selection left = 0;
    for (const FileResult &r : results)
        if (r.outcome != Outcome::kSkipped) left |= r.left;
    return left;
}

std::string SetTextReport(const SetReportInput &in) {
    const std::vector<FileResult> &results = *in.results;
    std::string out = in.restores ? std::string() : ModeLine(in.mode, in.target) + "\n";
    for (const Outcome group : kGroups) {
        const std::size_t n = Count(results, group);
        if (n == 0) continue;
        std::string label = OutcomeText(group);
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
        out += label + " (" + std::to_string(n) + "):\n";
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i].outcome != group) continue;
            const std::string detail = Detail(in, results[i]);
            out += "  " + Printable(in.entries[i].path) + (detail.empty() ? "" : ": " + Printable(detail)) + "\n";
        }
    }
    std::size_t programs = 0;
    for (const FileResult &r : results) programs += Program(r.outcome) ? 1 : 0;
    out += "Totals: " + std::to_string(programs) + " program(s)";
    std::string counts;
    for (const Outcome group : kGroups) {
        const std::size_t n = Count(results, group);
        if (n != 0 && Program(group))
            counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + OutcomeText(group);
    }
    if (!counts.empty()) out += ": " + counts;
    const std::size_t data = OtherFiles(in), backups = Count(results, Outcome::kBackup);
    const std::size_t leftovers = Count(results, Outcome::kLeftover);
    if (data != 0) out += "; " + std::to_string(data) + " other file(s)";
    if (backups != 0) out += "; " + std::to_string(backups) + " backup(s) (FILE.orig)";
    if (leftovers != 0) out += "; " + std::to_string(leftovers) + " file(s) left by a run that was stopped";
    out += "\n";
    const Selection left = LeftAcross(results);
    out += "Left to the system: " + (left == 0 ? std::string("none") : Names(left)) + "\n";
    if (in.writes) {
        std::size_t written = 0;
        for (const FileResult &r : results) written += r.changes ? 1 : 0;
        if (in.out.empty())
            out += "Written in place: " + std::to_string(written) + " file(s)\n";
        else
            out += "Written: " + Printable(in.out) + ", a copy of the tree with " + std::to_string(written) +
                   " file(s) " + (in.restores ? "restored" : "bound") + "\n";
    }
    std::size_t returned = 0;
    for (const FileResult &r : results) returned += r.backup_returns ? 1 : 0;
    if (returned != 0)
        out += "Backups that binding kept (FILE.orig), which held the originals, removed: " + std::to_string(returned) +
               " file(s)\n";
    for (const auto &[from, copies] : in.dll_copies)
        for (const std::string &copy : copies) out += "Copied " + Printable(from) + " to " + Printable(copy) + "\n";
    for (const std::string &n : in.not_copied) out += "Not copied: " + Printable(n) + "\n";
    for (std::size_t i = 0; i < results.size(); ++i)
        for (const std::string &n : results[i].notes) out += "Note: " + n + "\n";
    return out;
}

namespace {

// The object of program `i` in a set's JSON report.
nlohmann::ordered_json SetJsonFile(const SetReportInput &in, std::size_t i) {
    const FileResult &r = (*in.results)[i];
    const SetEntry &e = in.entries[i];
    const std::string file = e.relative.empty() ? e.path : e.relative;
    nlohmann::ordered_json j;
    if (r.summary) {
        ReportInput report;
        report.file = file;
        report.mode = in.mode;
        report.target = in.target;
        report.selection = in.selection;
        report.summary = *r.summary;
        if (in.writes && r.facts) report.facts = &*r.facts;
        report.written = Written(in, i);
        report.writing = r.notes;
        j = JsonObject(report);
    } else {
        j["file"] = Printable(file);
    }
    j["root"] = Printable(e.root);
    j["outcome"] = OutcomeText(r.outcome);
    if (!r.reason.empty()) j["reason"] = Printable(r.reason);
    return j;
}

}  // namespace

SetJsonStream::SetJsonStream(std::function<void(const std::string &)> out, const SetReportInput &in)
    : out_(std::move(out)) {
    // What comes before the files, as the whole object's dump(2) has it.
    nlohmann::ordered_json head = nlohmann::ordered_json::object();
    if (!in.restores) {
        head["mode"] = in.mode == Mode::kBridge ? "bridge" : "direct";
        head["target"] = Printable(in.target);
    }
    std::string text = head.dump(2);
    text = head.empty() ? "{\n" : text.substr(0, text.size() - 2) + ",\n";
    out_(text + "  \"files\": [");
}

void SetJsonStream::Entry(const SetReportInput &in, std::size_t i) {
    if (!Program((*in.results)[i].outcome)) return;
    // As the whole object's dump(2) gives it: each file one level in.
    std::string text = SetJsonFile(in, i).dump(2);
    std::string indented = std::string(first_ ? "\n" : ",\n") + "    ";
    indented.reserve(text.size() * 2);
    for (const char c : text) {
        indented += c;
        if (c == '\n') indented += "    ";
    }
    first_ = false;
    out_(indented);
}

void SetJsonStream::Finish(const SetReportInput &in, const std::vector<std::pair<std::string, std::string>> &said) {
    const std::vector<FileResult> &results = *in.results;
    nlohmann::ordered_json totals;
    std::size_t programs = 0;
    for (const FileResult &r : results) programs += Program(r.outcome) ? 1 : 0;
    totals["programs"] = programs;
    for (const Outcome group : kGroups) {
        if (!Program(group)) continue;
        std::string key = OutcomeText(group);
        if (group == Outcome::kNotBound) key = "not bound";
        for (char &c : key)
            if (c == ' ') c = '_';
        totals[key] = Count(results, group);
    }
    totals["other_files"] = OtherFiles(in);
    totals["backups"] = Count(results, Outcome::kBackup);
    totals["leftovers"] = Count(results, Outcome::kLeftover);
    nlohmann::ordered_json leftovers = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].outcome == Outcome::kLeftover) leftovers.push_back(LeftoverObject(in, i));
    nlohmann::ordered_json j;
    j["leftovers"] = leftovers;
    j["totals"] = totals;
    nlohmann::ordered_json left = nlohmann::ordered_json::array();
    const Selection l = LeftAcross(results);
    for (std::size_t i = 0; i < kSharedNames.size(); ++i)
        if (l >> i & 1) left.push_back(kSharedNames[i].name);
    j["left_to_system"] = left;
    if (in.writes && !in.out.empty()) j["written"] = Printable(in.out);
    if (!in.dll_copies.empty()) {
        nlohmann::ordered_json copied = nlohmann::ordered_json::array();
        for (const auto &[from, copies] : in.dll_copies) {
            nlohmann::ordered_json to = nlohmann::ordered_json::array();
            for (const std::string &c : copies) to.push_back(Printable(c));
            copied.push_back({{"from", Printable(from)}, {"to", to}});
        }
        j["dll_copied"] = copied;
    }
    if (!in.not_copied.empty()) {
        nlohmann::ordered_json n = nlohmann::ordered_json::array();
        for (const std::string &c : in.not_copied) n.push_back(Printable(c));
        j["not_copied"] = n;
    }
    AddMessages(j, said);
    // The rest of the object, one level in as the files were.
    const std::string rest = j.dump(2);
    out_(std::string(first_ ? "]" : "\n  ]") + ",\n" + rest.substr(2));
    out_("\n");
}

}  // namespace mvbind
