// What the report keeps of a run when it ends: what went through the serial port, what each
// drive's head wrote, the registers, the last instructions of a failed run and the disks.
#pragma once

#include "check/run/run.h"
#include "sim/sim.h"

// What the program sent to the serial port and how much of --serial-in went in, with a line in
// the run's part of the report when either has bytes or --serial-out was given.
void note_serial(Machine& machine, const BootOptions& options, BootReport& report);
// What each drive's head wrote (report.writes), with a line in the run's part of the report for
// each drive that was written, and for each that was not when more than drive A holds a disk,
// and a note for each drive whose write gate the run's end found open (the write cut off).
// Once: a later call changes nothing.
void note_drives(Machine& machine, const BootOptions& options, BootReport& report);
// The registers, the history of a failed run, the drives' writes and, with keep_disk, the
// disks.
void finish_run(Machine& machine, const BootOptions& options, BootReport& report);
