// What vellacor-check prints about an image and its run, and the verdict: the report as text
// (check/report/text.cpp), and the results for CI as JSON and JUnit XML (check/report/ci.h).
//
// The report of an image, as a run prints it in turn (vellacor-check --run 100000 --expect HELLO
// on the greeting example's image):
//
//   g.65d: 5.25-inch disk, 40 tracks of 2304 bytes                    describe_image
//     boot header: 1 page to $2200; the loader jumps to $0200
//     track  1: sector 1 at offset 4, 8 pages a sector, 1 used, address $0200, loads $0200-$02FC
//     track  2: sector 1 at offset 4, 8 pages a sector, 0 used, address $0224 (terminating track)
//     program: tracks 1-1 load 253 bytes from $0200 to $02FC
//     directory (track 12): "VELL  " $01 $01 "ACOR  " $02 $02 "IS NOT" $03 $03 "OS65D " $04 $39
//     label: "VELL  ACOR  IS NOTOS65D "
//     boot: the ROM started track 0's code at $2200 after 0.435 s (C1P with 32 KiB, stand-in ROM)
//     load: read tracks 1-2, loaded $0200-$02FC (253 bytes), started at $0200 0.780 s later
//     run: 100000 cycles                                              each ScriptLine, as the
//     expect: "HELLO" shown                                           run adds it
//     result: boots                                                   describe_boot_end
//
// On a disk with no label in the layout vellacor writes (OS65D's own system disk) no label line
// is shown, and where the directory holds files a line gives them as vellacor-disk's dir lists
// them:
//
//     directory (track 12): "OS65D3" $00 $12 "BEXEC*" $13 $14 ... "COPIER" $33 $34
//     files: OS65D3 0-12, BEXEC* 13-14, ..., COPIER 33-34; 49 entries free, free tracks 35-39
//
// describe_image ends with the image's notes and problems, describe_other_drive gives a line for
// each disk in drives B to D, and after the result come the screen (on a failed script, or with
// --screen) and a failed run's last instructions (describe_history).
// With tests, each test's part follows the boot's (describe_test).
#pragma once

#include <string>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/run/run.h"

// The text that vellacor-check prints about one image.
std::string describe_image(const std::string& name, const ImageSummary& summary);
std::string describe_boot(const ImageSummary& summary, const BootReport& report);
// describe_boot in the parts that are known in turn: the boot's and the load's lines (known
// once the boot is done), then each ScriptLine as the script adds it (script, run, expect, in
// that order), then the result.
std::string describe_boot_start(const ImageSummary& summary, const BootReport& report);
std::string describe_boot_end(const ImageSummary& summary, const BootReport& report);
// --no-boot's first lines: how the ROM's start went.
std::string describe_start_without_boot(const BootReport& report);
// A test's part of the report: its line, and for a test that failed its steps, run and
// expectations, its screen and its last instructions; its screen when `screen` too.
std::string describe_test(const TestReport& test, bool screen);
// The history of a failed run, as the report prints it after the screen ("" if none).
std::string describe_history(const BootReport& report);
// The report's line about the disk in another drive than A: "  drive B: b.65d, 5.25-inch disk".
std::string describe_other_drive(int drive, const std::string& name, const ImageSummary& summary);
// The screen at the end as the report prints it, trailing blank lines left out.
std::vector<std::string> screen_lines(const BootReport& report);

// The verdict: the emulated boot started the program with memory as the tracks say, and
// nothing in the image stops or spoils the boot on the machine.
bool boots(const ImageSummary& summary, const BootReport& report);
// The image boots and the script's steps and expectations were all met (an interrupted run
// met nothing it did not get to).
bool passes(const ImageSummary& summary, const BootReport& report);
// The status that a run ends with for an image that does not pass: the C program's own exit
// status where that is all that failed (--exit-code), else 1.
int failing_status(const ImageSummary& summary, const BootReport& report);
// The failure that the verdict gives: the first step or expectation that failed, and the BRK
// the program ran into, if it did.
std::string failure_with_brk(const BootReport& report);
