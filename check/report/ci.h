// The results of a run over the images for CI: the JSON document (--json) and JUnit XML
// (--junit), each made from every image's result.
//
// The JSON document (every field always there; addresses and counts are numbers):
//
//   {"vellacor_check": "1.0",            the version that wrote it
//    "passed": true,                     every image passed
//    "images": [{
//      "name": "routine.65d",
//      "error": null,                    or why the file could not be read or is damaged
//      "passed": true,                   it boots and every step and expectation was met
//      "verdict": "passes",              "passes", "fails" (boots, but a step or expectation
//                                        failed), "does not boot", "interrupted" (SIGINT or
//                                        SIGTERM ended the run, or came before it), "skipped"
//                                        (not checked: an image before it was interrupted), or
//                                        "error"
//      "failure": "",                    the reason it fails or does not boot
//      "disk": {"image": true, "format": "5.25-inch", "hfe": false, "tracks": 40,
//               "track_length": 2304},   "image" false: not a disk image (the rest null)
//      "boot_header": {"address": 8704, "pages": 1, "exec_address": 512,
//                      "vellacor_layout": true, "track0": null},  for another layout
//                                        "exec_address" null, "track0" what track 0 holds
//      "tracks": [{"number": 1, "header_ok": true, "sector": true, "sector_offset": 4,
//                  "pages_per_sector": 8, "pages_used": 1, "address": 512,
//                  "bytes_loaded": 253, "terminating": false, "fits": true}, ...],
//      "program": {"tracks": 1, "bytes": 253, "program_bytes": 36, "first": 512, "last": 764},
//                                        or null; "bytes" the pages load, "program_bytes" those
//                                        up to the last that is not zero (the program's own
//                                        size, as far as the image tells it)
//      "directory": {"found": true, "entries": [{"name": "VELLAC", "first_track": 1,
//                    "last_track": 1}], "label": "VELLAC",  the entries' bytes as they are;
//                                        the label's names together, null on a disk with no
//                                        label in the layout vellacor writes (OS65D's own)
//                    "files": [{"name": "OS65D3", "first_track": 0, "last_track": 12}]},
//                                        the files as vellacor-disk's dir lists them (tracks
//                                        null where they are not BCD)
//      "notes": ["..."], "problems": ["..."],  every note and problem of the report: the
//                                        image's, then the run's (an early stop, a BRK)
//      "boot": {"machine": "C1P", "ram_kib": 48, "rom": "stand-in" or "dump",
//               "clock_hz": 983040, "reached_track0": true, "track0_address": 8704,
//               "track0_cycles": 213000, "booted": true, "boot_cycles": 420000,
//               "tracks_read": 1, "failure": ""},
//      "steps": [{"option": "when", "text": "when: \"NAME?\" shown after 0.017 s",
//                 "failed": false}, ...],  the report's lines of the steps, --until and
//                                        --until-pc, in order
//      "run": {"cycles": 1234, "stopped": "", "end_cycles": 421234,
//              "until_pc": {"address": 530, "reached": true, "cycles": 1234} or null:
//                                        cycles from the program's start, null if not reached,
//              "call": {"address": 528, "returned": true, "cycles": 301} or null: cycles
//                                        from the call, null if it did not return,
//              "until_write": {"address": 587, "reached": true, "cycles": 309,
//                              "writer": 519, "value": 156} or null: the instruction that
//                                        wrote and the byte, null if not reached,
//              "exit": {"exited": true, "value": -1, "status": 255, "cycles": 465290} or
//                                        null: --exit-code, exit()'s int and its low byte,
//              "lines": [{"option": "run", "text": "run: 100000 cycles", "failed": false}]:
//                                        the report's lines of --run, a problem or note among
//                                        them},
//      "expectations": [{"option": "expect-memory", "text": "...", "failed": false}, ...],
//      "drives": [{"drive": "A", "image": "routine.65d", "tracks_written": [29],
//                  "bytes_written": 2057, "write_cut": null}, ...],  each drive that holds a
//                                        disk, A first; what its head wrote in the run (none:
//                                        [] and 0); "write_cut" the track whose write the run's
//                                        end cut off, its write gate still open (a note says
//                                        so too), or null
//      "registers": {"a": 7, "x": 0, "y": 0, "s": 253, "p": 36, "pc": 530},
//      "last_instructions": ["..."],     a failed run's last instructions, as the report
//      "trace_lines": 0,
//      "screen": {"columns": 32, "lines": 32, "text": ["...", ...]},  the screen when the run
//                                        ended, booted or not (what the ROM shows when the
//                                        boot fails), trailing blank lines left out,
//                                        characters outside $20-$7E as '.'
//      "serial_out": "READY\r\n",          the bytes sent to the serial port, as text
//      "no_boot": false,                 --no-boot: no disk, the program loaded ("disk" says
//                                        no image; "boot" says how the ROM's start went)
//      "tests": [{"name": "12 x 13",     --test: each test, in order, as far as the run got
//                 "passed": true, "verdict": "passes" or "fails" or "interrupted",
//                 "failure": "", "steps": [...], "run": {...}, "drives": [...],
//                 "expectations": [...],
//                 "registers": {...}, "last_instructions": [...], "trace_lines": 0,
//                 "screen": {...}, "serial_out": "", "report": "..."}, ...]: the fields
//                                        as the image's, of the test's own run; the
//                                        image's then hold the boot's
//      "report": "..."}]}                the report as printed
//
// "boot", "run" and "registers" are null for a file that is not a disk image. Text that is
// not UTF-8 (a file name in another encoding) has each bad byte replaced by U+FFFD.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/run/run.h"
#include "sim/sim.h"

// An image's result, as the run over the images keeps it.
struct ImageResult {
  std::string name;
  std::string error;  // the image could not be read, or is a damaged HFE file
  ImageSummary summary;
  BootReport report;
  std::string text;  // the report as printed
  // The images in drives B, C and D, as named (empty: no disk there).
  std::array<std::string, drive_count - 1> other_drives;
  std::string interrupted_before;    // an interrupt ended the run before its boot: where
  bool skipped = false;              // not checked: an image before it was interrupted
  double host_seconds = 0;           // the time its check took on the host
  std::vector<double> test_seconds;  // with --test, each test's time on the host
};
std::string json_report(const std::vector<ImageResult>& results);
std::string junit_report(const std::vector<ImageResult>& results);
