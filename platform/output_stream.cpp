/*
 * Ends outputs by their kind and runs open, write and commit in one call for bytes already in
 * memory. The console is flushed but left open, because the tool shares it; other streams are
 * closed. Once opened, an output goes to either commit or abandon, not both.
 */
#include "platform/output_stream.h"

#include <cerrno>
#include <cstring>

// Two missing names in one folder share its volume and index, so only `name` tells "a" from "b".
bool same_file(const FileIdentity& one, const FileIdentity& two) {
  return one.known && two.known && !one.stream && !two.stream && one.volume == two.volume &&
         one.index == two.index && one.name == two.name;
}

void open_console_output(OutputFile& output, std::FILE* console) {
  // Whatever was printed before is ahead of the output's bytes in the same stream.
  std::fflush(console);
  output.kind = OutputKind::console;
  output.stream = console;
}

OutputCommit commit_stream_output(OutputFile& output, std::FILE* stream) {
  errno = 0;
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  // The close comes first in the condition so that it runs even after a failed flush.
  if (output.kind == OutputKind::stream) written = std::fclose(stream) == 0 && written;
  if (!written)
    output.failure = errno != 0 ? std::strerror(errno) : "it could not be written whole";
  return written ? OutputCommit::done : OutputCommit::failed;
}

void abandon_output_file(OutputFile& output) {
  std::FILE* stream = output.stream;
  // Cleared first, so a second call returns without closing the stream again.
  output.stream = nullptr;
  if (stream == nullptr) return;
  if (output.kind == OutputKind::console) {
    std::fflush(stream);
    return;
  }
  std::fclose(stream);
  if (output.kind == OutputKind::file) remove_temporary_file(output.temp_path);
}

bool write_whole_file(const NativeString& path, std::string_view bytes, std::string& reason,
                      const volatile std::sig_atomic_t* interrupt) {
  OutputFile output;
  switch (
      open_output_file(output, path, path_kind(path) == PathKind::other, true, reason, interrupt)) {
    case OutputOpen::opened: break;
    case OutputOpen::no_temporary_file:
      reason = "no temporary file can be made beside it: " + reason;
      return false;
    case OutputOpen::failed: return false;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output.stream) != bytes.size()) {
    // Taken before the cleanup, whose own calls may change errno.
    reason = std::strerror(errno);
    abandon_output_file(output);
    return false;
  }
  // A failed commit has already closed the stream and removed the temporary file, so nothing is
  // abandoned here.
  if (commit_output_file(output) != OutputCommit::done) {
    reason = output.failure;
    return false;
  }
  return true;
}
