// vellacor-run's whole front end: the command line read (term/options.h), the disks read, the
// image booted flat out to the program's start (check/run/run.h's boot_to_program, as
// vellacor-check boots it), and then the machine live in the terminal, through its session
// (session/session.h): paced against the host's clock (term/pace.h), its screen and a status
// line drawn where they changed (term/display.h), the keys read as they come (term/keys.h), until
// the person quits; then the disks saved where the person said, and the terminal restored.
//
// The status line: the machine, its speed (or "paused"), each drive that holds a disk with its
// light and the track under its head, the drives whose disks were written and are not saved,
// SHIFT LOCK while it is down, and the last thing the tool has to say (a BRK that the program
// ran into zeroed RAM, a stop, a save), or how to reach the commands. While a command is awaited
// it lists them; while the tool asks a question (a file to type, where to save a disk at quit),
// it is the question and the answer being typed.
//
// Nothing lost: a disk is saved only where --save-disk (or -b, -c, -d) says, each time the
// person saves and at the end, or, at quit in the terminal, where the person answers for a disk
// that the machine wrote and nothing was to save; each is written whole or not at all (as
// vellacor-check writes its outputs: platform/platform.h), and an existing file other than the
// disk's own image is replaced only once the person says so. A signal (SIGTERM, SIGHUP, SIGINT)
// or the terminal's end asks nothing: the disks go where the options say, and a written disk
// with nowhere to go is named on standard error.
#pragma once

#include <csignal>
#include <cstdio>
#include <span>

#include "platform/platform.h"

// The whole tool over its arguments (without the program's name); returns the exit status.
int run_term(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err);
