// A disk read from its file as vellacor-check and vellacor-run read it: raw tracks or an HFE file,
// with the messages that name the file.
#pragma once

#include <csignal>
#include <string>

#include "check/inspect/inspect.h"
#include "platform/platform.h"

// Reads the disk at `path` (at most 4 MiB and one byte); false with the error: "can't read
// 'NAME': ..." or "'NAME' is a damaged HFE file: ...". Its summary is left to the caller.
// A read that waits on a FIFO gives up when `*interrupt` is set, with the reason "interrupted".
bool read_disk_file(const NativeString& path, DiskFile& disk, std::string& error,
                    const volatile std::sig_atomic_t* interrupt = nullptr);
// True for a name that ends in ".hfe", in any case.
bool hfe_name(const NativeString& path);
