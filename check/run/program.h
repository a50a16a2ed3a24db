// The program's run once it has started: one plan's, or with tests, each test's from a snapshot
// of the machine as the boot left it, so that a table of cases costs one boot.
#pragma once

#include "check/inspect/inspect.h"
#include "check/run/run.h"
#include "session/session.h"

// Its run as the options plan it, or, with --test, each test's run from a snapshot of the
// machine as it is now, in report.tests.
void run_started_program(Session& session, const ImageSummary& summary, const BootOptions& options,
                         BootReport& report);
// One plan's run from the program's start: the serial port's far end from here, the trace, the
// inputs (unless --call makes them later), the script and its expectations, and what the
// report keeps of the machine at the end.
void run_program(Session& session, const ImageSummary& summary, const BootOptions& options,
                 BootReport& report);
