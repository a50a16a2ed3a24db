#include "platform/output_stream.h"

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
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  if (output.kind == OutputKind::stream) written = std::fclose(stream) == 0 && written;
  return written ? OutputCommit::done : OutputCommit::failed;
}

void abandon_output_file(OutputFile& output) {
  std::FILE* stream = output.stream;
  output.stream = nullptr;
  if (stream == nullptr) return;
  if (output.kind == OutputKind::console) {
    std::fflush(stream);
    return;
  }
  std::fclose(stream);
  if (output.kind == OutputKind::file) remove_native(output.temp_path);
}
