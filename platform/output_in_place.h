// The parts of writing an output file that are the same on every platform: writing in place
// (a device, or a file beside which no temporary file can be made) and giving an output up.
// Used by platform_posix.cpp and platform_windows.cpp behind platform/platform.h.
#pragma once

#include "platform/platform.h"

// Opens `path` to be written in place: an existing file (or device) is opened for update,
// falling back to truncating it; a new file is created and marked as this run's.
bool open_output_in_place(OutputFile& output, const NativeString& path, bool exists_now);
// Finishes an output written in place, `written` saying whether its bytes reached the stream
// (already taken from `output`): a regular file is cut to what was written, so no old bytes
// stay behind it; a file this run created is removed if anything failed.
OutputCommit commit_output_in_place(OutputFile& output, std::FILE* stream, bool written);
