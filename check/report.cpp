// What vellacor-check prints, and its command line.
#include <cstring>
#include <optional>

#include "check/check.h"

namespace {

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

constexpr char usage_text[] =
    "Usage: vellacor-check [OPTION]... IMAGE...\n"
    "Boots each OSI disk image (raw, or an HFE file) in an emulated OSI machine,\n"
    "from reset through its ROM, and reports what it holds and whether it loads its\n"
    "program and starts it.\n"
    "  --machine c1p|c2c4  a C1P (Superboard II) with the 610 board, or a C2/C4\n"
    "                with the 505 board (default: c1p for a 5.25-inch image, c2c4\n"
    "                for an 8-inch one)\n"
    "  --ram KIB     RAM fitted from $0000, 1 to 48 KiB (default 48: to $BFFF)\n"
    "  --rom FILE    run this dump of the machine's ROM (256 to 4096 bytes, ending\n"
    "                at $FFFF) in place of the stand-in, pressing D at its prompt\n"
    "Once the program has started, these steps run in the order given:\n"
    "  --type KEYS   type KEYS on the keyboard (\\r or \\n RETURN, \\e ESC, \\\\ a\n"
    "                backslash, \\xHH the character HH)\n"
    "  --type-file FILE  type a file's text, each line end a RETURN\n"
    "  --when TEXT   wait until the screen shows TEXT (at most 60 s)\n"
    "  --wait SECONDS  let machine time pass\n"
    "  --key-hold MS, --key-release MS  how long each key is held down and then let\n"
    "                go (default 50 and 50)\n"
    "Then:\n"
    "  --run CYCLES  run the program for CYCLES machine cycles, at most\n"
    "                1000000000000000000\n"
    "  --until TEXT  end the run as soon as the screen shows TEXT (without --run: at\n"
    "                most 60 s)\n"
    "  --expect TEXT  the screen must show TEXT when the run ends (repeatable)\n"
    "  --screen      print the screen at the end\n"
    "  --screen-png FILE  draw the screen at the end as a PNG picture\n"
    "  --help        print this text\n"
    "Exit status: 0 every image boots and shows what it should, 1 one does not,\n"
    "2 usage error, unreadable or damaged file.\n";

// The most cycles --run takes: about 32,000 years of machine time, and far from the end of the
// 64-bit cycle counter that the boot's own cycles are added to.
constexpr std::uint64_t max_run_cycles = 1'000'000'000'000'000'000;

bool parse_number(const std::string& text, std::uint64_t largest, std::uint64_t& number) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > largest) return false;
  number = value;
  return true;
}

// A number of seconds or milliseconds: digits with at most one decimal point, up to `largest`.
bool parse_decimal(const std::string& text, double largest, double& number) {
  if (text.empty() || text.size() > 20) return false;
  double value = 0;
  double scale = 0;
  for (char c : text) {
    if (c == '.' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      scale /= 10;
      value += (c - '0') * scale;
    }
  }
  if (text == "." || value > largest) return false;
  number = value;
  return true;
}

std::string shown_character(char c) {
  if (c > 0x20 && c < 0x7F) return std::string("'") + c + "'";
  char text[16];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
  return text;
}

// True when the keyboard has a key for `c`; else `fault` names it.
bool typeable(char c, std::string& fault) {
  Keystroke stroke;
  if (keystroke_for(c, stroke)) return true;
  fault = shown_character(c) + " cannot be typed on the OSI keyboard";
  return false;
}

// The characters an option names: `\r` and `\n` are RETURN, `\e` ESC, `\\` a backslash and
// `\xHH` the byte HH. Every one must be typeable; the first that is not is named.
bool parse_keys(const std::string& text, std::string& keys, std::string& fault) {
  keys.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      const auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      if (next == 'r' || next == 'n') {
        c = '\r';
      } else if (next == 'e') {
        c = 0x1B;
      } else if (next == '\\') {
        c = '\\';
      } else if (next == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 &&
                 hex(text[i + 3]) >= 0) {
        c = static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
        i += 2;
      } else {
        fault = std::string("unknown escape '\\") + (next != '\0' ? std::string(1, next) : "") +
                "' (\\r, \\n, \\e, \\\\ and \\xHH are known)";
        return false;
      }
      ++i;
    } else if (c == '\n') {
      c = '\r';
    }
    if (!typeable(c, fault)) return false;
    keys.push_back(c);
  }
  return true;
}

// A file's text as keys: each line end (CR, LF or CR LF) is one RETURN.
bool file_keys(const std::vector<std::uint8_t>& bytes, std::string& keys, std::string& fault) {
  keys.clear();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = static_cast<char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    if (c == '\n') c = '\r';
    if (!typeable(c, fault)) return false;
    keys.push_back(c);
  }
  return true;
}

int usage_error(std::FILE* err, const std::string& message) {
  std::fprintf(err, "vellacor-check: %s\n", message.c_str());
  std::fputs(usage_text, err);
  return 2;
}

constexpr std::size_t max_type_file = 65536;
constexpr double max_seconds = 1'000'000;

// The largest file taken: an HFE file of an 8-inch disk is 3,233,792 bytes; 4 MiB leaves room
// for other writers' layouts. One byte more tells a longer file from it unread.
constexpr std::size_t read_limit = 4 * 1024 * 1024 + 1;

}  // namespace

std::string hex_byte(unsigned value) {
  return format("$%02X", value & 0xFF);
}
std::string hex_address(unsigned value) {
  return format("$%04X", value & 0xFFFF);
}

std::string describe_image(const std::string& name, const ImageSummary& summary) {
  if (!summary.size_ok) {
    return name +
           ": not a disk image: 92160 bytes (5.25-inch) or 295680 bytes (8-inch) expected, or an "
           "HFE file\n";
  }
  std::string text = name + ": " +
                     (summary.format == DiskFormat::five_inch ? "5.25-inch" : "8-inch") +
                     (summary.from_hfe ? " disk in an HFE file" : " disk") +
                     format(", %d tracks of %d bytes\n", summary.tracks, summary.track_length);
  text +=
      format("  boot header: %d page%s to $%04X; the loader jumps to $%04X\n", summary.boot_pages,
             summary.boot_pages == 1 ? "" : "s", summary.boot_address, summary.exec_address);
  for (const TrackView& view : summary.tracks_read) {
    text += format("  track %2d: ", view.number);
    if (!view.has_sector) {
      text += "no sector 1\n";
      continue;
    }
    // The terminating track's first bytes hold the execution address, not a track header.
    if (!view.header_ok && !view.ends_load) text += "no track header, ";
    text += format("sector 1 at offset %d, %d pages a sector, %d used, address $%04X",
                   view.sector_offset, view.pages_per_sector, view.pages_used, view.address);
    if (view.ends_load) {
      text += " (terminating track)\n";
    } else {
      text += format(", loads $%04X-$%04X\n", view.address,
                     static_cast<unsigned>(view.address + view.bytes_loaded - 1) & 0xFFFF);
    }
  }
  if (summary.program_tracks > 0) {
    const unsigned first = summary.tracks_read.front().address;
    text += format("  program: tracks 1-%d load %ld bytes from $%04X to $%04X\n",
                   summary.program_tracks, summary.bytes_loaded, first,
                   static_cast<unsigned>(first + summary.bytes_loaded - 1) & 0xFFFF);
  }
  const int directory_track = geometry_of(summary.format).directory_track;
  if (summary.directory_found) {
    text += format("  directory (track %d):", directory_track);
    for (const DirectoryEntryView& entry : summary.directory) {
      text +=
          format(" \"%s\" $%02X $%02X", entry.name.c_str(), entry.first_track, entry.last_track);
    }
    text += summary.directory.empty() ? " no entries in use\n" : "\n";
    text += "  label: \"" + summary.label + "\"\n";
  } else {
    const bool overwritten =
        summary.program_tracks >= directory_track || summary.terminating_track == directory_track;
    text += format("  directory (track %d): %s\n", directory_track,
                   overwritten ? "overwritten by the program" : "not found");
  }
  for (const std::string& note : summary.notes) text += "  note: " + note + "\n";
  for (const std::string& problem : summary.problems) text += "  problem: " + problem + "\n";
  return text;
}

std::string describe_boot(const ImageSummary& summary, const BootReport& report) {
  if (!summary.size_ok) return "  result: does not boot\n";
  const auto seconds = [&](std::uint64_t cycles) {
    return static_cast<double>(cycles) / static_cast<double>(report.clock_hz);
  };
  std::string text;
  const std::string machine = report.machine + " with " + std::to_string(report.ram_kib) +
                              " KiB, " + (report.standin_rom ? "stand-in ROM" : "its own ROM");
  if (!report.reached_track0) {
    text +=
        format("  boot failed after %.3f s (%s): ", seconds(report.boot_cycles), machine.c_str()) +
        report.failure + "\n";
    return text + "  result: does not boot\n";
  }
  text += format("  boot: the ROM started track 0's code at $%04X after %.3f s (%s)\n",
                 report.track0_address, seconds(report.track0_cycles), machine.c_str());
  const double loading = seconds(report.boot_cycles - report.track0_cycles);
  if (summary.vellacor_layout && report.booted) {
    const unsigned first = summary.program_tracks > 0 ? summary.tracks_read.front().address : 0;
    text += format(
        "  load: read tracks 1-%d, loaded $%04X-$%04X (%ld bytes), started at $%04X %.3f s "
        "later\n",
        report.tracks_read, first, static_cast<unsigned>(first + summary.bytes_loaded - 1) & 0xFFFF,
        summary.bytes_loaded, summary.exec_address, loading);
  } else if (!report.booted) {
    text += format("  load failed after %.3f s: ", loading) + report.failure + "\n";
    return text + "  result: does not boot\n";
  }
  for (const std::string& line : report.script) text += "  " + line + "\n";
  if (report.run_cycles > 0 || !report.run_note.empty()) {
    text += format("  run: %llu cycles", static_cast<unsigned long long>(report.run_cycles));
    text += report.run_note.empty() ? "\n" : ", then " + report.run_note + "\n";
  }
  for (const std::string& line : report.expect) text += "  " + line + "\n";
  if (!summary.problems.empty()) {
    text += "  result: does not boot: the problems above stop or spoil it on the machine\n";
  } else if (!report.script_failure.empty()) {
    text += "  result: boots, but fails: " + report.script_failure + "\n";
  } else {
    text += "  result: boots\n";
  }
  return text;
}

bool boots(const ImageSummary& summary, const BootReport& report) {
  return report.booted && summary.problems.empty();
}

bool passes(const ImageSummary& summary, const BootReport& report) {
  return boots(summary, report) && report.script_failure.empty();
}

std::vector<std::string> screen_lines(const BootReport& report) {
  std::vector<std::string> lines = report.screen;
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) {
    lines.pop_back();
  }
  return lines;
}

int run_check(std::span<const NativeChar* const> arguments, std::FILE* out, std::FILE* err) {
  BootOptions options;
  bool screen = false;
  std::optional<NativeString> png_path;
  std::vector<NativeString> images;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string argument = message_text(arguments[i]);
    if (argument == "--help") {
      std::fputs(usage_text, out);
      return 0;
    }
    const bool has_value = i + 1 < arguments.size();
    const std::string value = has_value ? message_text(arguments[i + 1]) : std::string();
    if (argument == "--screen") {
      screen = true;
    } else if (argument == "--run") {
      if (!has_value || !parse_number(value, max_run_cycles, options.run_cycles)) {
        return usage_error(err, "--run needs a number of cycles, at most 1000000000000000000");
      }
      ++i;
    } else if (argument == "--type" || argument == "--type-file") {
      if (!has_value)
        return usage_error(
            err, argument + " needs " + (argument == "--type" ? "the keys to type" : "a file"));
      ScriptStep step;
      std::string fault;
      if (argument == "--type") {
        if (!parse_keys(value, step.text, fault)) return usage_error(err, "--type: " + fault);
      } else {
        std::vector<std::uint8_t> bytes;
        std::string reason;
        if (!read_file_bounded(NativeString(arguments[i + 1]), max_type_file + 1, bytes, reason)) {
          std::fprintf(err, "vellacor-check: can't read '%s': %s\n", value.c_str(), reason.c_str());
          return 2;
        }
        if (bytes.size() > max_type_file) {
          return usage_error(err, "--type-file: '" + value + "' is longer than 65536 bytes");
        }
        if (!file_keys(bytes, step.text, fault)) {
          return usage_error(err, "--type-file: '" + value + "': " + fault);
        }
      }
      options.steps.push_back(step);
      ++i;
    } else if (argument == "--when" || argument == "--until" || argument == "--expect") {
      if (!has_value || value.empty()) return usage_error(err, argument + " needs a text");
      if (argument == "--when") {
        options.steps.push_back({ScriptStep::Kind::when, value, 0});
      } else if (argument == "--until") {
        options.has_until = true;
        options.until = value;
      } else {
        options.expect.push_back(value);
      }
      ++i;
    } else if (argument == "--wait") {
      double seconds = 0;
      if (!has_value || !parse_decimal(value, max_seconds, seconds)) {
        return usage_error(err, "--wait needs a number of seconds, at most 1000000");
      }
      options.steps.push_back({ScriptStep::Kind::wait, {}, seconds});
      ++i;
    } else if (argument == "--key-hold" || argument == "--key-release") {
      double ms = 0;
      if (!has_value || !parse_decimal(value, 10'000, ms) || ms < 1) {
        return usage_error(err, argument + " needs a number of milliseconds from 1 to 10000");
      }
      (argument == "--key-hold" ? options.key_hold_ms : options.key_release_ms) = ms;
      ++i;
    } else if (argument == "--screen-png") {
      if (!has_value) return usage_error(err, "--screen-png needs a file");
      if (!png_available()) {
        return usage_error(err, "--screen-png: this build of vellacor-check has no PNG writer");
      }
      png_path = NativeString(arguments[i + 1]);
      ++i;
    } else if (argument == "--machine") {
      if (value != "c1p" && value != "c2c4") {
        return usage_error(err, "--machine needs c1p or c2c4");
      }
      options.machine = value == "c1p" ? MachineKind::c1p : MachineKind::c2c4;
      options.machine_given = true;
      ++i;
    } else if (argument == "--ram") {
      std::uint64_t kib = 0;
      if (!has_value || !parse_number(value, 48, kib) || kib == 0) {
        return usage_error(err, "--ram needs a size in KiB from 1 to 48");
      }
      options.ram_kib = static_cast<int>(kib);
      ++i;
    } else if (argument == "--rom") {
      if (!has_value) return usage_error(err, "--rom needs a file");
      std::string reason;
      if (!read_file_bounded(NativeString(arguments[i + 1]), rom_dump_largest + 1, options.rom,
                             reason)) {
        std::fprintf(err, "vellacor-check: can't read '%s': %s\n", value.c_str(), reason.c_str());
        return 2;
      }
      if (options.rom.size() < rom_dump_smallest || options.rom.size() > rom_dump_largest) {
        return usage_error(err, "--rom needs a ROM dump of 256 to 4096 bytes; '" + value + "' is " +
                                    (options.rom.size() > rom_dump_largest
                                         ? std::string("larger")
                                         : std::to_string(options.rom.size()) + " bytes"));
      }
      ++i;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usage_error(err, "unknown option '" + argument + "'");
    } else {
      images.emplace_back(arguments[i]);
    }
  }
  if (images.empty()) return usage_error(err, "no image named");
  if (png_path && images.size() > 1) return usage_error(err, "--screen-png takes one image");

  int status = 0;
  std::vector<std::uint8_t> image;
  for (const NativeString& path : images) {
    const std::string name = message_text(path);
    std::string reason;
    if (!read_file_bounded(path, read_limit, image, reason)) {
      std::fprintf(err, "vellacor-check: can't read '%s': %s\n", name.c_str(), reason.c_str());
      status = 2;
      continue;
    }
    DiskMedium medium;
    const bool hfe = is_hfe_file(image);
    if (hfe) {
      std::vector<std::uint8_t> raw;
      if (!disk_from_hfe(image, raw, medium, reason)) {
        std::fprintf(err, "vellacor-check: '%s' is a damaged HFE file: %s\n", name.c_str(),
                     reason.c_str());
        status = 2;
        continue;
      }
      image = std::move(raw);
    }
    ImageSummary summary = inspect_image(image);
    summary.from_hfe = hfe;
    std::fputs(describe_image(name, summary).c_str(), out);
    const BootReport report = boot_image(image, summary, options, hfe ? &medium : nullptr);
    std::fputs(describe_boot(summary, report).c_str(), out);
    // The screen shows what was wrong when the script failed.
    if ((screen || !report.script_failure.empty()) && report.booted) {
      std::fputs("  screen:\n", out);
      for (const std::string& line : screen_lines(report)) std::fprintf(out, "%s\n", line.c_str());
    }
    if (png_path && report.booted) {
      std::string why;
      if (!write_screen_png(*png_path, report, why)) {
        std::fprintf(err, "vellacor-check: can't write '%s': %s\n", message_text(*png_path).c_str(),
                     why.c_str());
        status = 2;
      }
    }
    if (!passes(summary, report) && status == 0) status = 1;
  }
  return status;
}
