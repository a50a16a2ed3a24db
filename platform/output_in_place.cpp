/*
 * Writes an output directly under its final name, so a file already there is overwritten as the
 * bytes go out, and commit or abandon ends the attempt.
 */
#include "platform/output_in_place.h"

bool open_output_in_place(OutputFile& output, const NativeString& path, bool exists_now) {
  output.final_path = path;
  if (exists_now) {
    // This mode keeps the old contents and fails if the file is gone; the old tail stays until
    // commit cuts it.
    output.stream = open_native(path, "r+b");
    if (output.stream == nullptr) output.stream = open_native(path, "wb");
  } else {
    output.stream = open_native(path, "wb");
    output.created_in_place = output.stream != nullptr;
  }
  return output.stream != nullptr;
}

OutputCommit commit_output_in_place(OutputFile& output, std::FILE* stream, bool written) {
  const long end = std::ftell(stream);
  // With 100 bytes written over an old 250, the position is 100 and the last 150 go; a position of
  // -1 counts as failure.
  if (written && is_regular_stream(stream)) written = end >= 0 && truncate_stream(stream, end);
  const bool closed = std::fclose(stream) == 0;
  if (written && closed) return OutputCommit::done;
  if (output.created_in_place) remove_native(output.final_path);
  return OutputCommit::failed;
}

void abandon_output_file(OutputFile& output) {
  if (output.stream != nullptr) std::fclose(output.stream);
  output.stream = nullptr;
  if (!output.temp_path.empty()) {
    remove_native(output.temp_path);
  } else if (output.created_in_place) {
    remove_native(output.final_path);
  }
}
