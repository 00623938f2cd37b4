// The benchmark's rows for the bridge (bridge_rows.cpp), which
// morvalin_bench prints after its own table.
#pragma once

#include <string>

// A short call of each name that the bridge answers with code of its own,
// and of one forwarded name, through morvalin-bridge.dll from `folder` (the
// program's, with a trailing backslash), beside the same call to
// morvalin.dll where it has the name and to the system; the best of `rounds`
// rounds, on `quick` inputs the figures mean little. Only the rows whose
// names contain `only`, when it is not null.
void PrintBridgeRows(const std::string &folder, bool quick, int rounds, const char *only);
