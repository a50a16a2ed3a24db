// What vellacor-check reads and writes beside its report: each disk read from its file, and the
// outputs of a run over the images (the trace, the saved disks, the pictures, the results for
// CI), each written as platform/platform.h says: a file whole or not at all, a device or FIFO
// opened only when its bytes are ready (the trace's as the program runs, every other once, when
// the run has ended), standard output after the report.
#pragma once

#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "check/cli/options.h"
#include "check/inspect/inspect.h"
#include "check/report/ci.h"
#include "check/run/run.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "sim/sim.h"

// The screen as a PNG picture (screen/screen.h draws it); false with the reason when it cannot
// be written, or when the build has no PNG library (png_available()).
bool png_available();
bool write_screen_png(const NativeString& path, const Screen& screen, const PictureOptions& options,
                      std::string& reason, const volatile std::sig_atomic_t* interrupt = nullptr);

// The outputs of a run over the images, as run_check writes them: each error is reported on
// `err`, and false returned for it (status 2).
struct RunOutputs {
  OutputFile trace;                      // --trace, from the image's read to the end of its run
  std::FILE* standard_output = nullptr;  // where the report goes
  // A trace to standard output (`--trace -`) or to the console under a name (/dev/stdout): it
  // goes to a temporary file, copied to this stream after the report, as every output to the
  // console is.
  std::FILE* trace_console = nullptr;
  std::vector<ImageResult> results;  // with --junit or --json
  // The locks held on disks that the run read and will save over (platform/platform.h's
  // lock_file): from the read to the save.
  struct HeldLock {
    FileIdentity identity;
    FileLock lock;
  };
  std::vector<HeldLock> held;
};
// Before a disk is read: when one of the --save-disk outputs names the same file, its lock is
// taken, so that no other writer changes it between the read and the save (another writer's
// change would be lost). False, with the error on `err`, when another program holds it longer
// than lock_wait_seconds.
bool lock_disk_for_save(const CheckOptions& check, RunOutputs& outputs, const NativeString& path,
                        std::FILE* err);
// Lets go of the locks that lock_disk_for_save took, from the `from`th on (after an image's
// outputs, those taken for it).
void release_disk_locks(RunOutputs& outputs, std::size_t from = 0);
// Before the first image: makes sure that each output can be written, so that a wrong path
// fails at once and not after the run. Nothing is opened: a file's old contents stay until the
// run has written it whole, and a FIFO's reader sees no end.
bool check_run_outputs(const CheckOptions& check, std::FILE* err);
// Once the image has been read: opens the trace.
bool open_trace(CheckOptions& check, RunOutputs& outputs, std::FILE* err);
// The report's lines about the outputs of an image's run (the trace's length).
std::string describe_run_outputs(const CheckOptions& check, const BootReport& report);
// After each image: --save-disk from drive A's disk (`disk`), and --save-disk-b, -c and -d from
// the other drives' (`others`, B to D). Each save holds the file's lock while it replaces it
// (the lock taken at the read, where it saves over a disk the run read). An interrupted run
// saves nothing: each output is left as it was, and a line on `err` says so.
bool finish_image_outputs(const CheckOptions& check, RunOutputs& outputs, const DiskFile& disk,
                          std::span<const DiskFile> others, const BootReport& report,
                          std::FILE* err);
// After the image's run: the trace put in place.
bool finish_trace(const CheckOptions& check, RunOutputs& outputs, std::FILE* err);
// After the last: --junit and --json written.
bool finish_run_outputs(const CheckOptions& check, RunOutputs& outputs, std::FILE* err);
