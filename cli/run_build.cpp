// The run: open and check the input, name and open the output, build the image, write it.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/checks.h"
#include "cli/cli.h"

namespace {

void report(const Console& console, const char* before, const NativeString& path,
            const char* after) {
  std::fputs(before, console.err);
  write_native(console.err, path);
  std::fputs(after, console.err);
}

NativeString cut_path(const NativeString& path) {
  return path.substr(0, std::min(path.size(), path_buffer_length - 1));
}

std::size_t read_stream(void* context, std::uint8_t* destination, std::size_t count) {
  return std::fread(destination, 1, count, static_cast<std::FILE*>(context));
}

// The input's length by seeking to its end, or -1 when the stream cannot seek (a pipe).
long seek_length(std::FILE* input) {
  if (std::fseek(input, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(input);
  if (length < 0 || std::fseek(input, 0, SEEK_SET) != 0) return -1;
  return length;
}

// Everything the run acquires, released in one place on every path.
struct RunResources {
  std::FILE* input = nullptr;
  OutputFile output;
  std::uint8_t* image = nullptr;
  std::uint8_t* hfe = nullptr;
  NativeString output_path;
};

int finish(RunResources& run, int status) {
  std::free(run.image);
  std::free(run.hfe);
  if (run.input != nullptr) std::fclose(run.input);
  if (run.output.stream != nullptr) abandon_output_file(run.output);
  return status;
}

enum class TargetOpen { opened, refused_existing, no_temporary_file, failed };

// Opens the output without touching a file that must be kept. An existing file is replaced
// only with -o; one that may be written but not read counts as existing too, and one that may
// not be written cannot be opened for output. `reason` says why no temporary file can be made.
TargetOpen open_output(RunResources& run, bool overwrite, std::string& reason) {
  const PathKind kind = path_kind(run.output_path);
  if (kind == PathKind::directory) return TargetOpen::failed;
  if (kind == PathKind::other) {
    if (output_kind(run.output_path) == OutputKind::file) {
      std::FILE* probe = open_native(run.output_path, "r+b");
      if (probe == nullptr) probe = open_native(run.output_path, "ab");
      if (probe == nullptr) return TargetOpen::failed;
      std::fclose(probe);
    } else if (!output_path_writable(run.output_path, reason)) {
      // A device or FIFO is not opened to be looked at: a FIFO's reader would see its end.
      return TargetOpen::failed;
    }
    if (!overwrite) return TargetOpen::refused_existing;
  }
  switch (
      open_output_file(run.output, run.output_path, kind == PathKind::other, overwrite, reason)) {
    case OutputOpen::opened: return TargetOpen::opened;
    case OutputOpen::no_temporary_file:
      // A new file cannot be made there either; an old one is kept whole.
      return kind == PathKind::other ? TargetOpen::no_temporary_file : TargetOpen::failed;
    case OutputOpen::failed: break;
  }
  return TargetOpen::failed;
}

bool is_path_separator(NativeChar c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

NativeString derive_output_name(const NativeString& input_path) {
  const NativeString path = cut_path(input_path);
  const std::size_t n = path.size();
  // The file's own name begins after the last separator; the dots that begin it are part of
  // the name (".x" is a name, not an extension).
  std::size_t name = n;
  while (name > 0 && !is_path_separator(path[name - 1])) --name;
  std::size_t stem = name;
  while (stem < n && path[stem] == '.') ++stem;
  std::size_t insert_at = n;
  for (std::size_t i = n; i > stem && i + 4 > n; --i) {
    if (path[i - 1] == '.') {
      insert_at = i - 1;
      break;
    }
  }
  insert_at = std::min(insert_at, path_buffer_length - 5);
  return path.substr(0, insert_at) + native(".65d");
}

bool names_hfe_file(const NativeString& path) {
  constexpr char suffix[] = ".hfe";
  if (path.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    auto c = path[path.size() - 4 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<decltype(c)>(c - 'A' + 'a');
    if (c != static_cast<decltype(c)>(suffix[i])) return false;
  }
  return true;
}

int run_build(const BuildSettings& settings, const Console& console) {
  const DiskGeometry& geometry = geometry_of(settings.image.format);
  RunResources run;

  run.input = open_native(settings.input_path, "rb");
  if (run.input == nullptr || is_directory_stream(run.input)) {
    report(console, "Vellacor: Can't open '", settings.input_path, "' for input.\r\n");
    return finish(run, -1);
  }

  // A stream that cannot seek is read to its end, one byte past the limit at most, so that
  // its length is known before any file is touched.
  std::vector<std::uint8_t> streamed;
  MemorySource streamed_source;
  ByteSource source{read_stream, run.input};
  // Some files report no length but have content (/proc files): they are read as a stream.
  long length = seek_length(run.input);
  if (length <= 0) {
    streamed.resize(static_cast<std::size_t>(geometry.largest_input) + 1);
    const std::size_t got = std::fread(streamed.data(), 1, streamed.size(), run.input);
    if (std::ferror(run.input)) {
      report(console, "Vellacor: Can't read '", settings.input_path, "'.\r\n");
      return finish(run, 1);
    }
    streamed.resize(got);
    streamed_source.bytes = streamed;
    source = memory_source(streamed_source);
    length = static_cast<long>(got);
  }

  const std::string size_error = program_size_error(length, geometry);
  if (!size_error.empty()) {
    std::fputs(size_error.c_str(), console.err);
    return finish(run, 1);
  }

  run.output_path = settings.output_path ? cut_path(*settings.output_path)
                                         : derive_output_name(settings.input_path);
  // The image would take the program's place (-o or not, under its own name, a link or
  // another name of it): refused before anything is written, as cp refuses.
  if (is_same_file(run.input, run.output_path)) {
    report(console, "Vellacor: Target file '", run.output_path, "' is the input file.\r\n");
    return finish(run, 1);
  }
  std::string reason;
  switch (open_output(run, settings.overwrite, reason)) {
    case TargetOpen::opened: break;
    case TargetOpen::refused_existing:
      report(console, "Vellacor: Target file '", run.output_path,
             "' exists. Use -o to overwrite\r\n");
      return finish(run, 1);
    case TargetOpen::no_temporary_file:
      // Written in place, a full disk or a killed run would leave it half old, half new.
      report(console, "Vellacor: Can't write '", run.output_path,
             ("': no temporary file can be made beside it (" + reason +
              "), so it is left as it was.\r\n")
                 .c_str());
      return finish(run, 1);
    case TargetOpen::failed:
      report(console, "Vellacor: Can't open '", run.output_path, "' for output.\r\n");
      return finish(run, 1);
  }

  const auto image_size = static_cast<std::size_t>(geometry.image_size);
  run.image = static_cast<std::uint8_t*>(std::malloc(image_size));
  if (run.image == nullptr) {
    std::fputs("Vellacor: Can't allocate memory!\r\n", console.err);
    return finish(run, 1);
  }

  if (!build_image({run.image, image_size}, settings.image, geometry, source, length)) {
    report(console, "Vellacor: Can't read '", settings.input_path, "'.\r\n");
    return finish(run, 1);
  }

  // The input is done with.
  std::fclose(run.input);
  run.input = nullptr;

  // A name ending in .hfe gets the disk as an HFE file for floppy emulators and flux writers.
  const std::uint8_t* output_bytes = run.image;
  std::size_t output_size = image_size;
  if (names_hfe_file(run.output_path)) {
    output_size = hfe_size(settings.image.format);
    run.hfe = static_cast<std::uint8_t*>(std::malloc(output_size));
    if (run.hfe == nullptr) {
      std::fputs("Vellacor: Can't allocate memory!\r\n", console.err);
      return finish(run, 1);
    }
    write_hfe({run.image, image_size}, settings.image.format, {run.hfe, output_size});
    output_bytes = run.hfe;
  }
  if (std::fwrite(output_bytes, 1, output_size, run.output.stream) != output_size) {
    report(console, "Vellacor: Can't write '", run.output_path, "'.\r\n");
    return finish(run, 1);
  }
  switch (commit_output_file(run.output)) {
    case OutputCommit::done: return finish(run, 0);
    case OutputCommit::appeared:
      // Another file took the name while the image was written: it is kept.
      report(console, "Vellacor: Target file '", run.output_path,
             "' exists. Use -o to overwrite\r\n");
      return finish(run, 1);
    case OutputCommit::failed: break;
  }
  report(console, "Vellacor: Can't write '", run.output_path, "'.\r\n");
  return finish(run, 1);
}
