#include "cli/completion.h"

#include <utility>

#include "binding/names.h"
#include "cli/options.h"

namespace mvbind::cli {

namespace {

constexpr char kMadeBy[] = " from the tool's own list of options and of the names it binds.\n";

// The words, separated by `separator`.
template <class Words>
std::string Joined(const Words &words, std::string_view separator) {
    std::string out;
    for (const auto &w : words) out += (out.empty() ? "" : std::string(separator)) + std::string(w);
    return out;
}

// The names that a mode binds, as words.
std::string Names(Mode mode) {
    std::string out;
    for (std::size_t i = 0; i < kSharedNames.size(); ++i)
        if ((NamesOf(mode) >> i & 1) != 0) out += (out.empty() ? "" : " ") + std::string(kSharedNames[i].name);
    return out;
}

// After these nothing more is asked for: the help, the version.
bool Ends(const Option &o) { return o.long_name == "--help" || o.long_name == "--version"; }

// `text` between fish's single quotes, in which a quote is \' and a
// backslash \\.
std::string FishQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The bash words of the options of `kind` (or, for kNone, those after
// which nothing more is asked), as a case pattern: "-o | --output".
std::string BashPattern(Value kind) {
    std::string out;
    for (const Option &o : kOptions) {
        const bool ends = o.kind == Value::kNumber || (o.kind == Value::kNone && Ends(o));
        if (kind == Value::kNone ? !ends : o.kind != kind) continue;
        if (!o.short_name.empty()) out += (out.empty() ? "" : " | ") + std::string(o.short_name);
        out += (out.empty() ? "" : " | ") + std::string(o.long_name);
    }
    return out;
}

std::string Bash() {
    std::string out = "# bash completion for morvalin-bind, made by `morvalin-bind --generate complete-bash`\n#";
    out += kMadeBy;
    out += "\n_morvalin_bind() {\n    local cur prev words cword split\n    _init_completion -s || return\n\n";
    out += "    case $prev in\n";
    const std::pair<Value, std::string> cases[] = {
        {Value::kPath, "            _filedir\n"},
        {Value::kDll, "            _filedir '@(dll|DLL)'\n"},
        // The DLL that the mode binds to.
        {Value::kDllName,
         "            local dll=morvalin-bridge.dll word\n"
         "            for word in \"${words[@]}\"; do [[ $word == --direct ]] && dll=morvalin.dll; done\n"
         "            COMPREPLY=($(compgen -W \"$dll\" -- \"$cur\"))\n"},
        {Value::kGenerate, "            COMPREPLY=($(compgen -W '" + Joined(kGenerateKinds, " ") + "' -- \"$cur\"))\n"},
        // A list: the names not given yet, after those that are.
        {Value::kNames, "            local given= name names= word list=\"" + Names(Mode::kBridge) +
                            "\"\n"
                            "            for word in \"${words[@]}\"; do [[ $word == --direct ]] && list=\"" +
                            Names(Mode::kDirect) +
                            "\"; done\n"
                            "            [[ $cur == *,* ]] && given=${cur%,*},\n"
                            "            for name in $list; do\n"
                            "                [[ ,$given == *,$name,* ]] || names+=\" $name\"\n"
                            "            done\n"
                            "            COMPREPLY=($(compgen -P \"$given\" -W \"$names\" -- \"${cur##*,}\"))\n"},
        // A number, or nothing more.
        {Value::kNone, ""},
    };
    for (const auto &[kind, body] : cases) {
        const std::string pattern = BashPattern(kind);
        if (!pattern.empty()) out += "        " + pattern + ")\n" + body + "            return\n            ;;\n";
    }
    std::string all;
    for (const Option &o : kOptions) {
        if (!o.short_name.empty()) all += (all.empty() ? "" : " ") + std::string(o.short_name);
        all += (all.empty() ? "" : " ") + std::string(o.long_name);
    }
    out += "    esac\n    $split && return\n\n";
    out += "    if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W '" + all +
           "' -- \"$cur\"))\n        return\n    fi\n    _filedir\n} &&\n    complete -F _morvalin_bind "
           "morvalin-bind\n";
    return out;
}

// Help as _arguments shows it between brackets, inside single quotes.
std::string ZshHelp(std::string_view help) {
    std::string out;
    for (const char c : help) {
        if (c == '\'') {
            out += "'\\''";
            continue;
        }
        if (c == '[' || c == ']' || c == '\\' || c == ':') out += '\\';
        out += c;
    }
    return out;
}

std::string Zsh() {
    std::string out =
        "#compdef morvalin-bind\n# zsh completion for morvalin-bind, made by `morvalin-bind --generate "
        "complete-zsh`\n#";
    out += kMadeBy;
    out += "\n_arguments -s -S \\\n";
    for (const Option &o : kOptions) {
        const bool takes = o.kind != Value::kNone;
        std::string arg;
        if (Ends(o))
            arg = "'(- *)'";
        else if (!o.short_name.empty())
            arg = "'(" + std::string(o.short_name) + " " + std::string(o.long_name) + ")'";
        const std::string short_form = std::string(o.short_name) + (takes ? "+" : "");
        const std::string long_form = std::string(o.long_name) + (takes ? "=" : "");
        arg += o.short_name.empty() ? "'" + long_form : "{" + short_form + "," + long_form + "}'";
        arg += "[" + ZshHelp(o.help) + "]";
        std::string value = std::string(o.value.substr(0, o.value.find('[')));
        switch (o.kind) {
            case Value::kNone: break;
            case Value::kPath: arg += ":" + value + ":_files"; break;
            case Value::kDll: arg += ":" + value + ":_files -g \"*.(dll|DLL)\""; break;
            case Value::kDllName:
                arg += ":" + value +
                       ":{if (( ${words[(I)--direct]} )); then compadd morvalin.dll; else compadd "
                       "morvalin-bridge.dll; fi}";
                break;
            case Value::kNumber: arg += ":" + value + ": "; break;
            case Value::kGenerate: arg += ":" + value + ":(" + Joined(kGenerateKinds, " ") + ")"; break;
            case Value::kNames:
                arg += ":" + value + ":{if (( ${words[(I)--direct]} )); then _values -s , " + value + " " +
                       Names(Mode::kDirect) + "; else _values -s , " + value + " " + Names(Mode::kBridge) + "; fi}";
                break;
        }
        out += "    " + arg + "' \\\n";
    }
    out += "    '*:PATH:_files'\n";
    return out;
}

std::string Fish() {
    std::string out = "# fish completion for morvalin-bind, made by `morvalin-bind --generate complete-fish`\n#";
    out += kMadeBy;
    out += "\nfunction __morvalin_bind_names\n    if __fish_seen_argument -l direct\n        printf '%s\\n' " +
           Names(Mode::kDirect) + "\n    else\n        printf '%s\\n' " + Names(Mode::kBridge) + "\n    end\nend\n\n";
    for (const Option &o : kOptions) {
        std::string line = "complete -c morvalin-bind";
        if (!o.short_name.empty()) line += " -s " + std::string(o.short_name.substr(1));
        line += " -l " + std::string(o.long_name.substr(2));
        switch (o.kind) {
            case Value::kNone: break;
            case Value::kPath: line += " -r -F"; break;
            case Value::kDll: line += " -x -a '(__fish_complete_suffix .dll)'"; break;
            case Value::kDllName:
                line += " -x -a '(__fish_seen_argument -l direct; and echo morvalin.dll; or echo morvalin-bridge.dll)'";
                break;
            case Value::kNumber: line += " -x"; break;
            case Value::kGenerate: line += " -x -a " + FishQuoted(Joined(kGenerateKinds, " ")); break;
            case Value::kNames: line += " -x -a '(__fish_complete_list , __morvalin_bind_names)'"; break;
        }
        out += line + " -d " + FishQuoted(o.help) + "\n";
    }
    return out;
}

}  // namespace

std::optional<std::string> Generate(std::string_view kind) {
    if (kind == "complete-bash") return Bash();
    if (kind == "complete-zsh") return Zsh();
    if (kind == "complete-fish") return Fish();
    return std::nullopt;
}

}  // namespace mvbind::cli
