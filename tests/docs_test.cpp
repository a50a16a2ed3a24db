// The README, the guides in docs/ and the manual pages against the tools they describe: every
// option is named, the quick start installs what the tools need, the figures and rules they
// state are what the tools do, and every session they show is what the tools print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/largest_program.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string source_file(const std::string& name) {
  const Bytes bytes = read_file(fs::path(VELLACOR_SOURCE_DIR) / name);
  return std::string(bytes.begin(), bytes.end());
}

// The README and every guide in docs/, one after another.
std::string documentation() {
  std::string text = source_file("README.md");
  std::vector<fs::path> guides;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(VELLACOR_SOURCE_DIR) / "docs")) {
    if (entry.path().extension() == ".md") guides.push_back(entry.path());
  }
  std::sort(guides.begin(), guides.end());
  for (const fs::path& guide : guides) {
    text += '\n';
    text += source_file("docs/" + guide.filename().string());
  }
  return text;
}

// The long options that vellacor-check's --help names.
std::vector<std::string> check_options() {
  TempDir dir;
  return long_options_in(run_program(VELLACOR_CHECK_BINARY, {"--help"}, in_folder(dir.path)).out);
}

// Each option is named in backticks in the README or a guide, and in the manual page.
TEST(Documentation, EveryVellacorDiskOptionIsInItsManualPageAndTheReadme) {
  const std::string docs = documentation();
  const std::string manual = source_file("man/vellacor-disk.1");
  TempDir dir;
  const std::vector<std::string> options =
      long_options_in(run_program(VELLACOR_DISK_BINARY, {"--help"}, in_folder(dir.path)).out);
  ASSERT_GE(options.size(), 10u);
  for (const std::string& option : options) {
    EXPECT_NE(docs.find("`" + option), std::string::npos)
        << option << " is not in the README or a guide";
    std::string in_manual;
    for (char c : option) in_manual += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(in_manual), std::string::npos) << option << " is not in the manual page";
  }
}

TEST(Documentation, EveryLongOptionIsInTheManualPageAndTheReadme) {
  const std::string docs = documentation();
  const std::string manual = source_file("man/vellacor-check.1");
  const std::vector<std::string> options = check_options();
  ASSERT_GT(options.size(), 15u);
  for (const std::string& option : options) {
    EXPECT_NE(docs.find("`" + option), std::string::npos)
        << option << " is not in the README or a guide";
    // The manual page's source writes each '-' of an option as "\-".
    std::string in_manual;
    for (char c : option) in_manual += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(in_manual), std::string::npos) << option << " is not in the manual page";
  }
}

// Every option of vellacor-run's --help is in its manual page and in its guide.
TEST(Documentation, EveryVellacorRunOptionIsInItsManualPageAndItsGuide) {
  const std::string guide = source_file("docs/terminal.md");
  const std::string manual = source_file("man/vellacor-run.1");
  TempDir dir;
  const std::vector<std::string> options =
      long_options_in(run_program(VELLACOR_RUN_BINARY, {"--help"}, in_folder(dir.path)).out);
  ASSERT_GE(options.size(), 15u);
  for (const std::string& option : options) {
    EXPECT_NE(guide.find("`" + option), std::string::npos) << option << " is not in the guide";
    std::string in_manual;
    for (char c : option) in_manual += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(in_manual), std::string::npos) << option << " is not in the manual page";
  }
  // The README's tour leads to the guide.
  EXPECT_NE(source_file("README.md").find("(docs/terminal.md)"), std::string::npos);
}

// The quick start's first command builds both tools with what --screen-png needs.
TEST(Documentation, QuickStartInstallsWhatThePictureNeeds) {
  const std::string readme = source_file("README.md");
  const std::size_t quick_start = readme.find("## Quick start");
  ASSERT_NE(quick_start, std::string::npos);
  const std::size_t install = readme.find("apt-get install", quick_start);
  ASSERT_NE(install, std::string::npos);
  const std::string command = readme.substr(install, readme.find('\n', install) - install);
  for (const char* package : {"cmake", "g++", "make", "libpng-dev"}) {
    EXPECT_NE(command.find(std::string(" ") + package + " "), std::string::npos)
        << package << " is not installed by: " << command;
  }
}

// The building guide's table of the largest program that boots is what the checker boots.
TEST(Documentation, LargestBootingProgramIsWhatTheCheckerBoots) {
  const std::string guide = source_file("docs/building.md");
  for (const MachineRow& machine_row : machine_rows) {
    const BootOptions options = row_options(machine_row);
    const LargestProgram five = largest_booting_program(DiskFormat::five_inch, options);
    const LargestProgram eight = largest_booting_program(DiskFormat::eight_inch, options);
    // The edges: the figure boots, one byte more does not.
    EXPECT_TRUE(program_boots(DiskFormat::five_inch, 0x0200, five.bytes, options));
    EXPECT_FALSE(program_boots(DiskFormat::five_inch, 0x0200, five.bytes + 1, options));
    EXPECT_TRUE(program_boots(DiskFormat::eight_inch, 0x0200, eight.bytes, options));
    EXPECT_FALSE(program_boots(DiskFormat::eight_inch, 0x0200, eight.bytes + 1, options));
    const std::string row = table_row(five, eight);
    EXPECT_NE(guide.find("\n" + row + "\n"), std::string::npos)
        << "docs/building.md should give the row: " << row;
  }
}

// The building guide says what vellacor does with a device named as the output: it exists, as
// a file does, so it needs -o (VellacorRun.DevicesNeedOverwriteAsFilesDo runs it).
TEST(Documentation, DevicesNeedOverwriteAsTheReadmeSays) {
  const std::string guide = source_file("docs/building.md");
  const std::size_t devices = guide.find("Devices and FIFOs (`/dev/stdout`)");
  ASSERT_NE(devices, std::string::npos);
  const std::string paragraph = guide.substr(devices, guide.find("\n\n", devices) - devices);
  EXPECT_NE(paragraph.find("only with\n`-o`"), std::string::npos) << paragraph;
  EXPECT_NE(paragraph.find("without `-o` the run ends with the message\nthat the target exists"),
            std::string::npos)
      << paragraph;
}

}  // namespace

namespace {

// The guides' sessions: every ```console block of the README and of docs/*.md is typed as a
// user types it, in the top folder of a checkout with the tools on the PATH, and what each
// command prints is compared with what the block shows after it.
//
// In a block, a line that begins with "$ " is a command (a line that ends with a backslash
// goes on to the next), and the lines up to the next command are what it prints, standard
// output and standard error together, its CRs left out; a line "..." stands for any lines. A
// command must end with status 0 unless the next command is "echo $?", which shows it. An
// HTML comment on the line before the block says what else the session needs:
//   <!-- session: needs cl65 -->          programs beside the tools (it is skipped without them)
//   <!-- session: brings os65d.65d -->    a file the user brings (the test takes it from the
//                                         test data, and skips the session without it)
// The sessions of one file run in order in one folder, so that a session may use what one
// before it made.

struct Command {
  int line = 0;
  std::string text;
  std::vector<std::string> expected;
};

struct Session {
  int line = 0;  // of the block's opening fence
  std::vector<std::string> needs;
  std::vector<std::string> brings;
  std::vector<Command> commands;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The words of a "<!-- session: needs A B brings C -->" line, into the session's lists.
void read_session_comment(const std::string& line, Session& session) {
  std::istringstream words(line.substr(line.find("session:") + 8));
  std::vector<std::string>* list = nullptr;
  for (std::string word; words >> word && word != "-->";) {
    if (word == "needs") {
      list = &session.needs;
    } else if (word == "brings") {
      list = &session.brings;
    } else if (list != nullptr) {
      list->push_back(word);
    } else {
      ADD_FAILURE() << "a session comment names " << word << " before needs or brings: " << line;
    }
  }
}

struct Guide {
  std::vector<Session> sessions;
  // Lines that begin with "$ " in a block that is not a session: a session no test runs.
  std::vector<int> untested_prompts;
};

Guide guide_of(const std::string& text) {
  Guide guide;
  const std::vector<std::string> lines = lines_of(text);
  bool in_block = false, in_session = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i) + 1;
    if (line.starts_with("```")) {
      if (in_block) {
        in_block = in_session = false;
      } else {
        in_block = true;
        in_session = line == "```console";
        if (in_session) {
          Session session;
          session.line = number;
          if (i > 0 && lines[i - 1].starts_with("<!-- session:")) {
            read_session_comment(lines[i - 1], session);
          }
          guide.sessions.push_back(session);
        }
      }
      continue;
    }
    if (!in_session) {
      if (line.find_first_not_of(' ') != std::string::npos &&
          line.substr(line.find_first_not_of(' ')).starts_with("$ ") &&
          (in_block || line.starts_with("    "))) {
        guide.untested_prompts.push_back(number);
      }
      continue;
    }
    Session& session = guide.sessions.back();
    if (line.starts_with("$ ")) {
      Command command;
      command.line = number;
      command.text = line.substr(2);
      while (command.text.ends_with("\\") && i + 1 < lines.size()) {
        command.text += "\n" + lines[++i];
      }
      session.commands.push_back(command);
    } else if (!session.commands.empty()) {
      session.commands.back().expected.push_back(line);
    } else {
      ADD_FAILURE() << "line " << number << " of a session comes before its first command";
    }
  }
  return guide;
}

// Whether `actual` is `expected`, where a line "..." of `expected` stands for any lines.
bool lines_match(const std::vector<std::string>& expected, std::size_t e,
                 const std::vector<std::string>& actual, std::size_t a) {
  if (e == expected.size()) return a == actual.size();
  if (expected[e] == "...") {
    for (std::size_t skip = a; skip <= actual.size(); ++skip) {
      if (lines_match(expected, e + 1, actual, skip)) return true;
    }
    return false;
  }
  return a < actual.size() && expected[e] == actual[a] &&
         lines_match(expected, e + 1, actual, a + 1);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The files that a user brings, as the test data holds them.
struct Brought {
  const char* name;
  const char* what;
  fs::path source;
};
const Brought brought_files[] = {
    {"os65d.65d", "the OS65D 3.2 system disk for the C1P",
     fs::path(VELLACOR_TESTDATA_DIR) / "os65d" / "os65d-3.2-c1p.65d"},
};

bool program_on_path(const std::string& program) {
  return shell("command -v '" + program + "' >/dev/null 2>&1") == 0;
}

// Types the commands of `session` in `folder`, with the tools of this build first on the PATH,
// and compares what each prints and its status with what the session shows.
void type_session(const std::string& file, const Session& session, const fs::path& folder,
                  const std::string& round) {
  const std::string tools = fs::path(VELLACOR_CHECK_BINARY).parent_path().string();
  // One shell for the session, as a user's: after each command its status, between two unit
  // separators (a byte no tool prints), and the status is kept for an "echo $?".
  std::string script = "exec 2>&1 </dev/null\nPATH='" + tools + "':\"$PATH\"\nexport PATH\n";
  for (const Command& command : session.commands) {
    script += command.text +
              "\nvellacor_status=$?; printf '\\037%d\\037' \"$vellacor_status\"; "
              "(exit \"$vellacor_status\")\n";
  }
  const RunResult result = run_program("/bin/sh", {"-c", script}, in_folder(folder));
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : result.out) {
    if (c == '\037') {
      pieces.push_back(piece);
      piece.clear();
    } else if (c != '\r') {
      piece += c;
    }
  }
  EXPECT_EQ(pieces.size(), 2 * session.commands.size())
      << file << ":" << session.line << round << ":\n"
      << result.out;
  for (std::size_t i = 0; i < session.commands.size() && 2 * i + 1 < pieces.size(); ++i) {
    const Command& command = session.commands[i];
    const std::string at =
        file + ":" + std::to_string(command.line) + round + ": $ " + command.text;
    EXPECT_TRUE(lines_match(command.expected, 0, lines_of(pieces[2 * i]), 0))
        << at << "\nThe guide shows:\n"
        << joined(command.expected) << "It prints:\n"
        << pieces[2 * i];
    const bool status_shown =
        i + 1 < session.commands.size() && session.commands[i + 1].text == "echo $?";
    if (!status_shown) {
      EXPECT_EQ(pieces[2 * i + 1], "0") << at;
    }
  }
}

// Runs the sessions of `file` (those that `wanted` takes) in a fresh folder that holds what a
// checkout's top folder holds for them, and then once more in the same folder, as the README
// says they may be typed again; gives the reasons of the sessions it skipped.
std::vector<std::string> run_sessions(const std::string& file,
                                      const std::function<bool(const Session&)>& wanted) {
  const Guide guide = guide_of(source_file(file));
  EXPECT_TRUE(guide.untested_prompts.empty())
      << file << " has a command (\"$ \") outside a ```console session, at line "
      << guide.untested_prompts.front();
  TempDir dir;
  for (const char* folder : {"examples", "tests/check/roms", "tests/check/programs"}) {
    fs::create_directories(dir / folder);
    fs::copy(fs::path(VELLACOR_SOURCE_DIR) / folder, dir / folder, fs::copy_options::recursive);
  }
  // Which sessions can run: those whose programs are installed and whose brought files the test
  // data holds.
  std::vector<const Session*> typed;
  std::vector<std::string> skipped;
  for (const Session& session : guide.sessions) {
    if (!wanted(session)) continue;
    const std::string where = file + ":" + std::to_string(session.line);
    std::string missing;
    for (const std::string& program : session.needs) {
      if (!program_on_path(program)) missing = program + " is not installed";
    }
    for (const std::string& name : session.brings) {
      const auto given = std::find_if(std::begin(brought_files), std::end(brought_files),
                                      [&](const Brought& b) { return name == b.name; });
      if (given == std::end(brought_files)) {
        ADD_FAILURE() << where << ": the session brings " << name << ", which the test has not";
        missing = name + " is unknown";
      } else if (!fs::exists(given->source)) {
        missing = name + " (" + given->what + ") is not in the test data, " +
                  given->source.string() + ": set VELLACOR_TESTDATA_DIR";
      }
    }
    if (missing.empty()) {
      typed.push_back(&session);
    } else {
      skipped.push_back(where + ": " + missing);
    }
  }
  EXPECT_FALSE(typed.empty() && skipped.empty()) << file << " has no session";
  for (const std::string round : {"", " (typed again)"}) {
    for (const Session* session : typed) {
      for (const std::string& name : session->brings) {
        const auto given = std::find_if(std::begin(brought_files), std::end(brought_files),
                                        [&](const Brought& b) { return name == b.name; });
        fs::copy_file(given->source, dir / name, fs::copy_options::overwrite_existing);
      }
      type_session(file, *session, dir.path, round);
    }
  }
  return skipped;
}

// The README and the guides, each with a name for its test.
struct GuideFile {
  const char* file;
  const char* name;
};
const GuideFile guide_files[] = {
    {"README.md", "Readme"},
    {"docs/building.md", "Building"},
    {"docs/checking.md", "Checking"},
    {"docs/unit-tests.md", "UnitTests"},
    {"docs/os65d.md", "Os65d"},
    {"docs/machines.md", "Machines"},
    {"docs/drives.md", "Drives"},
    {"docs/installing.md", "Installing"},
    {"docs/test-suite.md", "TestSuite"},
};

// The worked session of vellacor-disk in the OS65D guide: a BASIC program put on a new data
// disk, listed, copied to an 8-inch HFE disk beside an empty data file, every file got into a
// folder, the disk converted back, a track dumped and the disk checked, its twelve commands as
// the guide shows them.
TEST(Documentation, TheVellacorDiskSessionIsWhatTheToolPrints) {
  const auto worked = [](const Session& session) {
    return std::any_of(session.commands.begin(), session.commands.end(), [](const Command& c) {
      return c.text == "vellacor-disk format data.65d -5 -n \"MY PROGRAMS\" --overwrite";
    });
  };
  const Guide guide = guide_of(source_file("docs/os65d.md"));
  const auto session = std::find_if(guide.sessions.begin(), guide.sessions.end(), worked);
  ASSERT_NE(session, guide.sessions.end());
  EXPECT_EQ(std::count_if(session->commands.begin(), session->commands.end(),
                          [](const Command& c) { return c.text.starts_with("vellacor-disk "); }),
            12);
  EXPECT_TRUE(run_sessions("docs/os65d.md", worked).empty());
}

void PrintTo(const GuideFile& guide, std::ostream* out) {
  *out << guide.file;
}

class Sessions : public testing::TestWithParam<GuideFile> {};

TEST_P(Sessions, AreWhatTheToolsPrint) {
  const std::vector<std::string> skipped =
      run_sessions(GetParam().file, [](const Session&) { return true; });
  if (!skipped.empty() && !HasFailure()) {
    std::string reasons;
    for (const std::string& reason : skipped) reasons += "\n  " + reason;
    GTEST_SKIP() << "every other session of " << GetParam().file << " is what the tools print; "
                 << skipped.size() << " not run:" << reasons;
  }
}

INSTANTIATE_TEST_SUITE_P(Documentation, Sessions, testing::ValuesIn(guide_files),
                         [](const testing::TestParamInfo<GuideFile>& info) {
                           return std::string(info.param.name);
                         });

// The guides with no session to type: the speed guide's figures are the host's, measured on the
// machines they name, the layout guide is about the source, the terminal tool's sessions are a
// person's at its keyboard (tests/term/ runs them in tmux), and the page's guide is about what a
// browser shows (web/tests/ try it in one).
const char* const guides_without_sessions[] = {"docs/speed.md", "docs/layout.md",
                                               "docs/terminal.md", "docs/browser.md"};

// Every guide in docs/ has its sessions typed, or is one whose figures no session can show.
TEST(Documentation, EveryGuideIsTested) {
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(VELLACOR_SOURCE_DIR) / "docs")) {
    const std::string name = "docs/" + entry.path().filename().string();
    const bool typed = std::any_of(std::begin(guide_files), std::end(guide_files),
                                   [&](const GuideFile& guide) { return name == guide.file; });
    const bool figures =
        std::any_of(std::begin(guides_without_sessions), std::end(guides_without_sessions),
                    [&](const char* guide) { return name == guide; });
    EXPECT_TRUE(typed || figures) << name << " is not in the table of guides whose sessions run";
  }
  for (const char* guide : guides_without_sessions) {
    EXPECT_TRUE(guide_of(source_file(guide)).sessions.empty()) << guide;
    EXPECT_TRUE(guide_of(source_file(guide)).untested_prompts.empty()) << guide;
  }
}

// The anchor that a heading gets, as GitHub makes it: lower case, the spaces as hyphens, and
// only letters, digits, hyphens and underscores kept.
std::string anchor_of(const std::string& heading) {
  std::string anchor;
  for (char c : heading) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (c == ' ') {
      anchor += '-';
    } else if (c == '-' || c == '_') {
      anchor += c;
    }
  }
  return anchor;
}

// The anchors of a Markdown file's headings, and its links' targets, outside its code blocks.
struct Markdown {
  std::vector<std::string> anchors;
  std::vector<std::string> links;
};

Markdown markdown_of(const std::string& text) {
  Markdown markdown;
  bool in_block = false;
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("```")) in_block = !in_block;
    if (in_block || line.starts_with("    ")) continue;
    if (line.starts_with("#")) {
      markdown.anchors.push_back(anchor_of(line.substr(line.find_first_not_of("# "))));
      continue;
    }
    for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at)) {
      at += 2;
      const std::size_t end = line.find(')', at);
      if (end == std::string::npos) break;
      markdown.links.push_back(line.substr(at, end - at));
    }
  }
  return markdown;
}

// Every link of the README and the guides names a file of the repository and, after a '#', a
// heading of it; the README's table of contents names every guide.
TEST(Documentation, EveryLinkFindsItsFileAndHeading) {
  std::vector<std::string> files = {"README.md"};
  for (const GuideFile& guide : guide_files) {
    if (guide.file != std::string("README.md")) files.push_back(guide.file);
  }
  for (const char* guide : guides_without_sessions) files.push_back(guide);
  for (const std::string& file : files) {
    const Markdown markdown = markdown_of(source_file(file));
    for (const std::string& link : markdown.links) {
      if (link.starts_with("http://") || link.starts_with("https://")) continue;
      const std::size_t hash = link.find('#');
      const std::string path = link.substr(0, hash);
      const fs::path target =
          path.empty() ? fs::path(file) : (fs::path(file).parent_path() / path).lexically_normal();
      if (!fs::exists(fs::path(VELLACOR_SOURCE_DIR) / target)) {
        ADD_FAILURE() << file << " links to " << link << ", which is not a file";
        continue;
      }
      if (hash == std::string::npos) continue;
      const std::vector<std::string> anchors = markdown_of(source_file(target.string())).anchors;
      EXPECT_NE(std::find(anchors.begin(), anchors.end(), link.substr(hash + 1)), anchors.end())
          << file << " links to " << link << ", which is not a heading of " << target;
    }
  }
  const std::vector<std::string> readme_links = markdown_of(source_file("README.md")).links;
  for (const std::string& guide : files) {
    if (guide == "README.md") continue;
    EXPECT_NE(std::find(readme_links.begin(), readme_links.end(), guide), readme_links.end())
        << "the README's table of contents does not name " << guide;
  }
}

}  // namespace
