// How long each vellacor-disk command takes on the largest image, an 8-inch disk with 60 files
// on it (BASIC programs and data), raw and HFE: the whole command as the tool runs it, from
// reading the image to writing it back (flushed to the disk) or printing what it prints.
//
//   build/bench/disk_benchmark [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk/disk.h"

namespace fs = std::filesystem;

namespace {

// Images, input and output files all live here, and main removes the folder with everything in it
// after the runs.
const fs::path folder = fs::temp_directory_path() / "vellacor-disk-benchmark";

// Even-numbered files hold the tokenized BASIC program, odd ones 3072 bytes that each equal the
// file's number. The commands in add rely on this: list takes F00, a program, and get takes F01,
// data.
std::vector<std::uint8_t> full_disk() {
  Os65dDisk disk;
  format_disk(disk, DiskFormat::eight_inch, "BENCH");
  std::string text;
  for (int line = 10; line <= 900; line += 10) {
    text += std::to_string(line) + " PRINT \"LINE " + std::to_string(line) + "\":GOTO 10\n";
  }
  TokenizedProgram program;
  std::string reason;
  tokenize_program(text, builtin_keywords(), program, reason);
  for (int i = 0; i < 60; ++i) {
    FilePayload payload;
    if (i % 2 == 0) {
      basic_payload(program.lines, program.numbers, disk.format, payload, reason);
    } else {
      payload =
          data_payload(std::vector<std::uint8_t>(3072, static_cast<std::uint8_t>(i)), disk.format);
    }
    // Six bytes, padded with spaces: i = 37 gives F37.
    FileName name = {'F',
                     static_cast<std::uint8_t>('0' + i / 10),
                     static_cast<std::uint8_t>('0' + i % 10),
                     ' ',
                     ' ',
                     ' '};
    PutPlan plan;
    // The directory is read again on each pass, so the plan takes in the files already put.
    plan_put(disk, read_directory(disk), name, payload.tracks, plan, reason);
    apply_put(disk, name, payload, plan);
  }
  return disk.tracks;
}

void save(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so a command that opens the file
  // next finds it written.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The two images, made once: raw and HFE.
void prepare() {
  // The library may call command several times for one benchmark; only the first call in the
  // process builds the images, and later ones use them as the earlier commands left them.
  static bool done = false;
  if (done) return;
  done = true;
  fs::create_directories(folder);
  const std::vector<std::uint8_t> raw = full_disk();
  save(folder / "full.65d", raw);
  std::vector<std::uint8_t> hfe(hfe_size(DiskFormat::eight_inch));
  write_hfe(raw, DiskFormat::eight_inch, hfe);
  save(folder / "full.hfe", hfe);
  std::ofstream(folder / "prog.bas") << "10 PRINT \"HELLO\"\n20 GOTO 10\n";
}

// The pointers borrow from arguments, which outlives the call.
int run(const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  std::FILE* out = std::fopen("/dev/null", "w");
  const int status = run_disk(pointers, stdin, out, out);
  std::fclose(out);
  return status;
}

void command(benchmark::State& state, const char* image, std::vector<std::string> arguments) {
  prepare();
  const std::string path = (folder / image).string();
  for (std::string& argument : arguments) {
    if (argument == "IMAGE") argument = path;
    // Only the prefix is replaced: FOLDER/out.txt keeps its /out.txt after the folder's path.
    if (argument.rfind("FOLDER", 0) == 0) argument = folder.string() + argument.substr(6);
  }
  // rm takes its file off the image, so each pass needs the original bytes back first, written
  // with the timer paused.
  const bool restore = arguments[0] == "rm";
  std::vector<std::uint8_t> original;
  if (restore) {
    std::ifstream in(path, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (auto _ : state) {
    if (restore) {
      state.PauseTiming();
      save(path, original);
      state.ResumeTiming();
    }
    if (run(arguments) != 0) {
      state.SkipWithError("the command failed");
      // Leaving the loop, not the function, lets the restore below still run.
      break;
    }
  }
  if (restore) save(path, original);  // for the next run of this benchmark
}

void add(const char* image) {
  // Drops the five characters of "full.", so full.hfe gives hfe, used in benchmark names and for
  // the blank image's extension.
  const std::string form = std::string(image).substr(5);
  const auto name = [&](const char* what) { return std::string(what) + "/" + form; };
  const auto reg = [&](const char* what, std::vector<std::string> arguments) {
    benchmark::RegisterBenchmark(name(what).c_str(), command, image, arguments)
        ->Unit(benchmark::kMillisecond);
  };
  reg("dir", {"dir", "IMAGE"});
  reg("dir --long", {"dir", "--long", "IMAGE"});
  reg("list", {"list", "IMAGE", "F00", "-o", "FOLDER/out.txt"});
  reg("get", {"get", "IMAGE", "F01", "FOLDER/out.bin"});
  reg("put", {"put", "IMAGE", "FOLDER/prog.bas", "F02"});
  reg("rm", {"rm", "IMAGE", "F03"});
  // Renaming F04 to itself leaves the name in place for the next pass.
  reg("rename", {"rename", "IMAGE", "F04", "F04"});
  reg("copy", {"copy", "IMAGE", "F05", "IMAGE", "F06"});
  reg("format", {"format", "FOLDER/blank." + form, "-8", "--overwrite"});
  reg("check", {"check", "IMAGE"});
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before the run, and the image name is kept as a pointer until then,
  // which a string literal allows.
  add("full.65d");
  add("full.hfe");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(folder);
  return 0;
}
