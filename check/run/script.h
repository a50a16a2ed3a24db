// The script that runs once the program has started: the steps in command-line order, the run
// after them and the expectations at its end (check/run/run.h says what each does).
#pragma once

#include "check/inspect/inspect.h"
#include "check/run/run.h"
#include "session/session.h"

// The steps, the run after them, and the expectations. Once the program stops (or a --when is
// not met) the rest of the script is not reached: each step, the --until and the --run say so
// and fail the image, and each --expect is not checked. The interrupt flag ends it all where
// it is, with report.interrupted set.
void run_script(Session& session, const ImageSummary& summary, const BootOptions& options,
                BootReport& report);
