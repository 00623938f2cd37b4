#!/usr/bin/env python3
"""Runs one pattern program in each of its builds under Wine and holds the
answers of the builds that talk to the bridge (every build whose name starts
with "bridge") to what each line's tag says (patterns/pattern.h): "sys"
lines to the build linked to the system, "lib" lines to the build bound
directly to morvalin.dll, "fix" lines to the pattern's expected file. A
build bound to morvalin.dll otherwise (every build whose name starts with
"direct-", such as the one that morvalin-bind bound with --direct) prints
what the direct build prints, line for line. The system's own conversions,
where glibc's iconv has the code page, are held against iconv.

  check_patterns.py WINE_RUN NAME EXPECTED WORK system=EXE bridge=EXE [bridge-run-time=EXE] [bridge-bound=EXE]
                    [direct=EXE] [direct-bound=EXE]
"""
import fnmatch
import os
import re
import subprocess
import sys

# The code pages that glibc's iconv has, by the number Windows gives them.
ICONV_CHARSETS = {437: "IBM437", 866: "CP866", 1251: "CP1251", 1252: "CP1252", 10000: "MACINTOSH",
                  65000: "UTF-7", 65001: "UTF-8"}

LINE = re.compile(r"^(sys|lib|fix) (.*?) = (.*)$")


def run(wine_run, name, build, exe, work):
    out = os.path.join(work, f"{name}.{build}.out")
    folder = os.path.dirname(exe)
    with open(out, "w") as f:
        rc = subprocess.call([wine_run, "--closing-line", f"{name}: done", exe], stdout=f, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, cwd=folder)
    text = open(out, encoding="latin-1").read()
    if rc != 0:
        sys.exit(f"FAILED: the {build} build of {name} ({exe}) exited with {rc}:\n{text}")
    lines = {}
    for line in text.splitlines():
        m = LINE.match(line.strip())
        if m:
            if m.group(2) in lines:
                sys.exit(f"FAILED: the {build} build of {name} prints {m.group(2)} twice")
            lines[m.group(2)] = (m.group(1), m.group(3))
    return lines


def iconv(data, source, target):
    done = subprocess.run(["iconv", "-f", source, "-t", target], input=data, capture_output=True)
    return done.stdout if done.returncode == 0 else None


def iconv_faults(system):
    """The system's conversions without flags against iconv."""
    code_pages = {}
    for what, (_, answer) in system.items():
        m = re.match(r"GetCPInfoExA\(cp=(\d+)\)", what)
        if m:
            code_pages[int(m.group(1))] = int(answer.split("code page ")[1].split(";")[0])
    faults, checked = [], 0
    for what, (tag, answer) in system.items():
        m = re.match(r"(MultiByteToWideChar|WideCharToMultiByte)\(cp=(\d+) flags=0x0 in=([0-9a-f ]*) count=-?\d+ room=600", what)
        if tag != "sys" or not m:
            continue
        cp = code_pages.get(int(m.group(2)), int(m.group(2)))
        charset = ICONV_CHARSETS.get(cp)
        if charset is None:
            continue
        result = re.match(r"(-?\d+) out=([0-9a-f ]*)", answer)
        if m.group(1) == "MultiByteToWideChar":
            source = bytes.fromhex(m.group(3))
            expected = iconv(source, charset, "UTF-16BE")
            got = bytes.fromhex(result.group(2).replace(" ", ""))
        else:
            units = bytes.fromhex(m.group(3).replace(" ", ""))
            expected = iconv(units, "UTF-16BE", charset)
            got = bytes.fromhex(result.group(2))
        if expected is None:
            continue  # a unit or byte that the code page lacks: iconv refuses it, the system substitutes
        checked += 1
        if got != expected:
            faults.append(f"{what}: the system gives {got.hex()}, iconv {charset} {expected.hex()}")
    return faults, checked


def main():
    wine_run, name, expected_file, work = sys.argv[1:5]
    builds = dict(arg.split("=", 1) for arg in sys.argv[5:])
    os.makedirs(work, exist_ok=True)
    outputs = {build: run(wine_run, name, build, exe, work) for build, exe in builds.items()}
    expected = []
    for line in open(expected_file, encoding="latin-1"):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            m = LINE.match(line)
            if not m or m.group(1) != "fix":
                sys.exit(f"{expected_file}: not a fix line: {line}")
            expected.append((m.group(2), m.group(3)))

    faults = []
    system = outputs["system"]
    for build in [b for b in outputs if b.startswith("bridge")]:
        got = outputs[build]
        if set(got) != set(system):
            faults.append(f"{build}: prints other lines than the system build: "
                          f"{sorted(set(got) ^ set(system))[:5]}")
        for what, (tag, answer) in got.items():
            if tag == "sys":
                want = system.get(what, (None, None))[1]
                source = "the system"
            elif tag == "lib":
                if "direct" not in outputs:
                    faults.append(f"{build}: {what}: a lib line, and no direct build")
                    continue
                want = outputs["direct"].get(what, (None, None))[1]
                source = "morvalin.dll"
            else:
                want = next((a for w, a in expected if fnmatch.fnmatchcase(what, w)), None)
                source = os.path.basename(expected_file)
                if want is not None and fnmatch.fnmatchcase(answer, want):
                    want = answer
            if answer != want:
                faults.append(f"{build}: {what}:\n    got  {answer}\n    want {want} ({source})")
    for build in [b for b in outputs if b.startswith("direct-")]:
        if "direct" not in outputs:
            faults.append(f"{build}: no direct build to hold it to")
            continue
        got, want = outputs[build], outputs["direct"]
        for what in sorted(set(got) | set(want)):
            if got.get(what) != want.get(what):
                faults.append(f"{build}: {what}:\n    got  {got.get(what)}\n    want {want.get(what)} (the direct build)")
    iconv_fault_list, checked = iconv_faults(system)
    faults += iconv_fault_list
    for fault in faults:
        print("FAILED:", fault)
    counts = ", ".join(f"{build} {len(lines)} lines" for build, lines in outputs.items())
    print(f"{name}: {counts}; {checked} of the system's conversions held against iconv; {len(faults)} fault(s)")
    sys.exit(1 if faults else 0)


main()
