// The parts of writing an output that are the same on every platform: a stream output (a
// device or FIFO) and the console, written as they are, giving an output up, writing a file's
// bytes whole, and the comparison of two files' identities. Used by platform_posix.cpp and
// platform_windows.cpp behind platform/platform.h.
#pragma once

#include "platform/platform.h"

// Takes the console stream as the output: nothing is opened, and what the tool printed there
// before stays ahead of the output's bytes.
void open_console_output(OutputFile& output, std::FILE* console);
// Finishes a stream or console output: flushed (and a stream closed), `done` when every byte
// went out.
OutputCommit commit_stream_output(OutputFile& output, std::FILE* stream);
// Removes an output's temporary file and forgets it (remove_temporary_files_on_signals), with
// the signals that would remove it held back meanwhile.
void remove_temporary_file(const NativeString& path);
