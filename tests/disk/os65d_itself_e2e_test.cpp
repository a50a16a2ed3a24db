// vellacor-disk against OS65D itself: the genuine OS65D 3.2 disk boots in vellacor-check's C1P,
// the menu's option 2 unlocks it, and what a user types there (lines of BASIC, PUT, LOAD, LIST
// through the serial port, CREATE, DIR NN) is held against what the tool writes and prints.
// The tests skip, saying so, when ../shared/testdata is not there, and when the tool is another
// build run under a launcher (they run the host's vellacor-check).
#include "os65d/os65d.h"
#include "tests/disk/disk_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t track_length = 2304;
constexpr std::size_t sector_data = 7;  // a track's data begins after "CW" <track> "X" $76 $01 $08

#define NEED_OS65D()  \
  NEED_SYSTEM_DISK(); \
  if (foreign()) GTEST_SKIP() << "runs the host's vellacor-check against another build"

class Os65dItself : public VellacorDiskRun {
 protected:
  RunResult check(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_CHECK_BINARY, arguments, in_folder(dir.path));
  }
  // The options that boot a disk and unlock the system, then `steps`.
  static std::vector<std::string> unlocked(const std::vector<std::string>& steps) {
    std::vector<std::string> arguments = {"--machine", "c1p",         "--time-limit", "600",
                                          "--when",    "Selection",   "--type",       "2\\r",
                                          "--when",    "SYSTEM OPEN", "--wait",       "1"};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    return arguments;
  }
  // Boots `image`, unlocks the system and types `commands` at OS65D's BASIC, one by one.
  RunResult in_os65d(const std::string& image, const std::vector<std::string>& commands,
                     const std::vector<std::string>& expected) {
    std::vector<std::string> steps;
    for (const std::string& command : commands) {
      steps.insert(steps.end(), {"--type", command + "\\r", "--wait", "3"});
    }
    for (const std::string& text : expected) steps.insert(steps.end(), {"--expect", text});
    steps.insert(steps.end(), {"--screen", image});
    return check(unlocked(steps));
  }
  // What OS65D's LOAD and LIST of the file `name` send to the serial port.
  std::string listed_by_os65d(const std::string& image, const std::string& name) {
    const RunResult run = check(unlocked(
        {"--type", "DISK!\"LO " + name + "\"\\r", "--wait", "4", "--type", "DISK!\"IO ,03\"\\r",
         "--wait", "1", "--type", "LIST\\r", "--wait", "40", "--serial-out", "serial.txt", image}));
    EXPECT_EQ(run.status, 0) << run.out;
    return text_of(file("serial.txt"));
  }
};

const char squares_program[] =
    "10 PRINT \"SQUARES\"\n"
    "20 FOR I=1 TO 4:PRINT I*I;:NEXT\n"
    "30 IF I=5 THEN PRINT \"DONE\"\n";

TEST_F(Os65dItself, LoadsAndRunsABasicProgramPutOnTheSystemDisk) {
  NEED_OS65D();
  system_copy("os65d.65d");
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "os65d.65d", "squares.bas", "SQUARE"}).status, 0);
  const RunResult run =
      in_os65d("os65d.65d", {"DISK!\"LO SQUARE\"", "RUN"}, {"SQUARES", " 1  4  9  16", "DONE"});
  EXPECT_EQ(run.status, 0) << run.out;
  // Put into an existing file (TRACE, one track), as OS65D's PUT does, and run from there.
  ASSERT_EQ(disk({"put", "os65d.65d", "squares.bas", "TRACE"}).status, 0);
  const RunResult again = in_os65d("os65d.65d", {"DISK!\"LO TRACE\"", "RUN"}, {"SQUARES", "DONE"});
  EXPECT_EQ(again.status, 0) << again.out;
}

// OS65D's LOAD of a file copied from an 8-inch disk, and its LIST of it on the screen.
TEST_F(Os65dItself, LoadsAFileCopiedBackFromAnEightInchDisk) {
  NEED_OS65D();
  system_copy("os65d.65d");
  formatted("eight.65d", "-8");
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "eight.65d", "squares.bas", "SQ8"}).status, 0);
  ASSERT_EQ(disk({"copy", "eight.65d", "SQ8", "os65d.65d"}).status, 0);
  const RunResult run = in_os65d("os65d.65d", {"DISK!\"LO SQ8\"", "LIST 20", "RUN"},
                                 {" 20 FOR I=1 TO 4:PRINT", "SQUARES", "DONE"});
  EXPECT_EQ(run.status, 0) << run.out;
}

// A BASIC program put on a formatted data disk is loaded and run by OS65D from drive B.
TEST_F(Os65dItself, LoadsAndRunsABasicProgramFromADataDiskInDriveB) {
  NEED_OS65D();
  system_copy("os65d.65d");
  formatted("data.65d", "-5");
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "data.65d", "squares.bas", "SQUARE"}).status, 0);
  const RunResult run = check({"--machine", "c1p",
                               "--drive-b", "data.65d",
                               "--when",    "Selection",
                               "--type",    "2\\r",
                               "--when",    "SYSTEM OPEN",
                               "--wait",    "1",
                               "--type",    "DISK!\"SE B\"\\r",
                               "--wait",    "2",
                               "--type",    "DISK!\"LO SQUARE\"\\r",
                               "--wait",    "3",
                               "--type",    "RUN\\r",
                               "--wait",    "3",
                               "--expect",  "SQUARES",
                               "--expect",  "DONE",
                               "--screen",  "os65d.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
}

// A program OS65D PUT is got and listed by vellacor-disk exactly as OS65D's LIST prints it
// through the serial port.
TEST_F(Os65dItself, ListsAProgramOs65dPutAsItsListPrintsIt) {
  NEED_OS65D();
  system_copy("os65d.65d");
  const RunResult run = check({"--machine",    "c1p",
                               "--when",       "Selection",
                               "--type",       "2\\r",
                               "--when",       "SYSTEM OPEN",
                               "--wait",       "1",
                               "--type",       "NEW\\r10 PRINT \"HI\":?5\\r20 FORI=1TO3:NEXT\\r",
                               "--wait",       "2",
                               "--type",       "DISK!\"PU TRACE\"\\r",
                               "--wait",       "5",
                               "--type",       "DISK!\"IO ,03\"\\r",
                               "--wait",       "1",
                               "--type",       "LIST\\r",
                               "--wait",       "5",
                               "--serial-out", "serial.txt",
                               "--save-disk",  "after.65d",
                               "os65d.65d"});
  ASSERT_EQ(run.status, 0) << run.out;
  const Bytes serial = read_file(dir / "serial.txt");
  const std::string sent(serial.begin(), serial.end());
  const RunResult listed = disk({"list", "after.65d", "TRACE"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, " 10 PRINT \"HI\":PRINT5\r\n 20 FORI=1TO3:NEXT\r\n");
  EXPECT_NE(sent.find("\r\n" + listed.out), std::string::npos) << sent;
  EXPECT_EQ(disk({"check", "after.65d"}).status, 0);
}

// Every keyword of OS65D 3.2's BASIC and the awkward cases of its input, typed into OS65D and
// PUT: the tool's put of the same text stores the same bytes (all but the one past the final
// link, which BASIC leaves as memory held it). Spaces among a keyword's letters ("GO TO",
// "PRI NT", "TAB (", "A ND"), strings left open, DATA and REM kept as typed, "?" for PRINT, a
// line number spaced or after spaces, a line of 71 characters, a line replaced and one deleted,
// lower case (kept, with a warning).
const char typed_table[] = R"(10 END:FOR I=1 TO 2 STEP 1:NEXT I:DATA 1,"A:B", GOTO ,PRINT:READ A$
20 INPUT "X";X:DIM A(3):LET B=2:GOTO 40:RUN 50:RESTORE:GOSUB 60
30 IF A THEN RETURN
40 REM GO TO 10 PRINT "?" TAB (
50 STOP:ON X GOTO 10,20:NULL 0:WAIT 1,2:EXIT
60 DISK!"DIR":DEF FN A(X)=X:POKE 1,2:PRINT:CONT:LIST:CLEAR:NEW
70 PRINT TAB(2);SPC(3):X=FN A(1):IF NOT A THEN X=1+2-3*4/5^6
80 X=A AND B OR C:X=A>B:X=A=B:X=A<B:X=A>=B:X=A<>B
90 X=SGN(1)+INT(1)+ABS(1)+USR(1)+FRE(1)+POS(1)+SQR(1)+RND(1)
100 X=LOG(1)+EXP(1)+COS(1)+SIN(1)+TAN(1)+ATN(1)+PEEK(1)+LEN(A$)
110 A$=STR$(1):X=VAL(A$)+ASC(A$):A$=CHR$(1)+LEFT$(A$,1)+RIGHT$(A$,1)
120 A$=MID$(A$,1,1)
200 GO TO 10:GO SUB 20:PRI NT "A B":? TAB (3);"X"
210 A ND=1:F OR I=1 T O 2:N EXT:G O T O 10:GOT O 20
220 SCORE=1:IF SCORE THEN 10:TOTAL=ATOM+FORT+TOP
230 X=1:REM:PRINT:"?"
240 PRINT"UNCLOSED
250 DATA GO TO:?:GO TO 10:DATA "A:B":?
260 FORI=1TO3:NEXTI:?"?":?;:IFX THEN?
270 A=2:B= A : C =  3 :T O=1:TO=2
280 print "lower":x=1
  290   PRINT   "LEADING SPACES"
3 0 0 PRINT "SPACED NUMBER"
310 PRINT "123456789012345678901234567890123456789012345678901234567890
320 X=5 : REM  TWO  SPACES
330 PRINT "GONE"
330
340 PRINT "TWICE":REM FIRST
340 PRINT "TWICE":REM SECOND
350 IF A=1 THEN 10 ELSE 20
360 X=FNA(1):DEF FNB(Y)=Y*2:T=TAB(1)
370 PRINT CHR$ (65);L EFT$ ("AB",1);MI D$("AB",2)
380 S T O P:R E M  SPACED
390 X=A<=B:X=A=>B:X=A><B
400 ON X GO SUB 10,20:WAIT 1,2,3:POKE 53248,65
410 "?":X$="?":?X$
)";

TEST_F(Os65dItself, PutStoresEveryLineAsOs65dStoresItTyped) {
  NEED_OS65D();
  system_copy("typed.65d");
  system_copy("tool.65d");
  write_file(dir / "table.bas", bytes_of_text(typed_table));
  write_file(dir / "typed.txt", bytes_of_text(std::string("NEW\n") + typed_table));
  const RunResult typed =
      check(unlocked({"--type-file", "typed.txt", "--wait", "2", "--type", "DISK!\"PU TRACE\"\\r",
                      "--wait", "5", "--save-disk", "typed.65d", "typed.65d"}));
  ASSERT_EQ(typed.status, 0) << typed.out;
  ASSERT_NE(typed.out.find("  drive A: 1 track written: 29 "), std::string::npos) << typed.out;
  const RunResult put = disk({"put", "tool.65d", "table.bas", "TRACE"});
  ASSERT_EQ(put.status, 0) << put.err;
  EXPECT_EQ(put.err,
            "vellacor-disk: warning: 'table.bas': line 21 of the text (line 280) has lower-case "
            "letters outside quotes: OS65D's BASIC keeps them as typed and takes keywords and "
            "names in capitals only\nvellacor-disk: warning: 'table.bas': give --upper to put its "
            "text in capitals outside quotes\n");
  const Bytes by_os65d = file("typed.65d");
  const Bytes by_tool = file("tool.65d");
  const std::size_t track = 29 * track_length + sector_data;
  const unsigned end = by_tool[track + 2] | by_tool[track + 3] << 8;
  ASSERT_GT(end - workspace_base, 900u);  // the whole table, past its header
  const std::size_t compared = end - workspace_base - 1;
  EXPECT_EQ(Bytes(by_tool.begin() + track, by_tool.begin() + track + compared),
            Bytes(by_os65d.begin() + track, by_os65d.begin() + track + compared));
  // The rest of the disk, and the listing, are OS65D's too.
  EXPECT_EQ(Bytes(by_tool.begin(), by_tool.begin() + 29 * track_length),
            Bytes(by_os65d.begin(), by_os65d.begin() + 29 * track_length));
  EXPECT_EQ(disk({"list", "tool.65d", "TRACE"}).out, disk({"list", "typed.65d", "TRACE"}).out);
}

// What OS65D's input would change is refused, naming the line: "@" cancels the line typed so
// far, "_" rubs out the character before it, and a line keeps 71 characters.
TEST_F(Os65dItself, RefusesLinesThatOs65dsInputWouldChange) {
  NEED_OS65D();
  system_copy("os65d.65d");
  const std::string long_line = "30 REM " + std::string(65, 'X');  // 72 characters
  write_file(dir / "typed.txt",
             bytes_of_text("NEW\n10 PRINT \"A@\n20 PRINT \"AB_C\"\n" + long_line + "\n"));
  const RunResult run =
      check(unlocked({"--type-file", "typed.txt", "--wait", "2", "--type", "DISK!\"PU TRACE\"\\r",
                      "--wait", "5", "--save-disk", "typed.65d", "os65d.65d"}));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(disk({"list", "typed.65d", "TRACE"}).out,
            " 20 PRINT \"AC\"\r\n 30 REM " + std::string(64, 'X') + "\r\n");
  struct Case {
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"10 PRINT \"A@\n",
       "line 1 of the text holds '@', which OS65D's input takes as cancelling the line typed so "
       "far"},
      {"10 END\n20 PRINT \"AB_C\"\n",
       "line 2 of the text holds '_', which OS65D's input takes as rubbing out the character "
       "before it"},
      {long_line + "\n", "line 1 of the text has 72 characters: BASIC's input takes 71 a line"},
      {"10 PRINT \"{}\"\n", "line 1 of the text holds '{', which the OSI keyboard cannot type"},
  };
  for (const Case& c : cases) {
    write_file(dir / "refused.bas", bytes_of_text(c.text));
    const RunResult put = disk({"put", "os65d.65d", "refused.bas", "TRACE"});
    EXPECT_EQ(put.status, 2);
    EXPECT_EQ(put.err, "vellacor-disk: 'refused.bas': " + c.err + "\n");
  }
  EXPECT_EQ(file("os65d.65d"), read_file(system_disk_path));
}

// A program of spaced keywords, put by the tool, runs in OS65D where the letters alone would
// stop with ?SN ERROR.
TEST_F(Os65dItself, RunsAProgramOfSpacedKeywords) {
  NEED_OS65D();
  system_copy("os65d.65d");
  write_file(dir / "spaced.bas",
             bytes_of_text("10 PRI NT \"SPACED\";:GO SUB 40\n20 GO TO 50\n30 PRINT \"NOT HERE\"\n"
                           "40 ? TAB (2);\"SUB\":RET URN\n50 F OR I=1 T O 3:? I;:N EXT\n"));
  ASSERT_EQ(disk({"put", "os65d.65d", "spaced.bas", "TRACE"}).status, 0);
  const RunResult run =
      in_os65d("os65d.65d", {"DISK!\"LO TRACE\"", "RUN"}, {"SPACEDSUB", " 1  2  3"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
}

// Genuine files that a header asking for more tracks than the program fills, or an end word past
// the final link, made the tool take for data: OS65D loads them and LISTs them by the links,
// and the tool lists them byte for byte as that LIST sends them to the serial port.
TEST_F(Os65dItself, ListsProgramsAsOs65dLoadsThem) {
  NEED_OS65D();
  system_copy("os65d.65d");
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "os65d.65d", "squares.bas", "ZERO"}).status, 0);  // 2 tracks, 1 used
  ASSERT_EQ(disk({"put", "os65d.65d", "squares.bas", "TRACE"}).status, 0);
  Bytes image = file("os65d.65d");
  image[30 * track_length + sector_data + 4] = 2;    // ZERO's header: 2 tracks where 1 holds it
  image[29 * track_length + sector_data + 2] += 40;  // TRACE's end: 40 bytes past the link
  write_file(dir / "os65d.65d", image);
  for (const char* name : {"ZERO", "TRACE"}) {
    SCOPED_TRACE(name);
    const RunResult listed = disk({"list", "os65d.65d", name});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              " 10 PRINT \"SQUARES\"\r\n 20 FOR I=1 TO 4:PRINT I*I;:NEXT\r\n"
              " 30 IF I=5 THEN PRINT \"DONE\"\r\n");
    const std::string sent = listed_by_os65d("os65d.65d", name);
    EXPECT_NE(sent.find("\r\n" + listed.out + "\r\nOK"), std::string::npos) << sent;
  }
  const std::string long_listing = disk({"dir", "--long", "os65d.65d"}).out;
  EXPECT_NE(
      long_listing.find("TRACE        29 - 29     BASIC source              103  $327F-$32E5"),
      std::string::npos)
      << long_listing;
  EXPECT_NE(
      long_listing.find("ZERO         30 - 31     BASIC source               63  $327F-$32BD"),
      std::string::npos)
      << long_listing;
  const RunResult checked = disk({"check", "os65d.65d"});
  EXPECT_EQ(checked.status, 0) << checked.out;
}

// A program of 150 lines, more than a track of either disk size holds; its last line prints.
std::string long_program() {
  std::string text;
  for (int line = 1; line <= 150; ++line) {
    text += std::to_string(line * 10) + " REM LINE " + std::to_string(line) +
            " OF A PROGRAM LONGER THAN A TRACK\n";
  }
  return text + "1510 PRINT \"LAST LINE RUNS\"\n";
}

// A copy to the other disk size mends the header's track count for the new tracks, both ways:
// OS65D loads and runs each copy back on its 5.25-inch disk, a genuine header that asks for
// more tracks than the program fills included.
TEST_F(Os65dItself, RunsProgramsCopiedAcrossDiskSizes) {
  NEED_OS65D();
  system_copy("os65d.65d");
  formatted("eight.65d", "-8");
  write_file(dir / "long.bas", bytes_of_text(long_program()));
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  // 6200 bytes or so: four 5.25-inch tracks, three 8-inch ones.
  ASSERT_EQ(disk({"put", "eight.65d", "long.bas", "LONG"}).status, 0);
  ASSERT_EQ(disk({"put", "os65d.65d", "squares.bas", "ZERO"}).status, 0);
  Bytes image = file("os65d.65d");
  image[30 * track_length + sector_data + 4] = 2;  // asks for 2 tracks where 1 holds it
  write_file(dir / "os65d.65d", image);
  ASSERT_EQ(disk({"copy", "os65d.65d", "ZERO", "eight.65d"}).status, 0);
  ASSERT_EQ(disk({"rm", "os65d.65d", "ZERO"}).status, 0);
  const RunResult back = disk({"copy", "eight.65d", "ZERO", "LONG", "os65d.65d"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out,
            "copied ZERO of 'eight.65d' as ZERO (BASIC source, 1 track) on track 31 of "
            "'os65d.65d', a new entry\n"
            "copied LONG of 'eight.65d' as LONG (BASIC source, 4 tracks) on tracks 35-38 of "
            "'os65d.65d', a new entry\n");
  // The headers as OS65D reads them: 1 track for ZERO on the 8-inch disk (its old count of 2
  // brought in one track's program) and back; LONG's 3 tracks there are 4 here.
  EXPECT_EQ(disk({"get", "eight.65d", "ZERO"}).out.substr(0, 5), "\x7F\x32\xBE\x32\x01");
  EXPECT_EQ(disk({"get", "eight.65d", "LONG"}).out[4], 3);
  EXPECT_EQ(disk({"get", "os65d.65d", "LONG"}).out[4], 4);
  const RunResult run =
      in_os65d("os65d.65d", {"DISK!\"LO ZERO\"", "RUN", "DISK!\"LO LONG\"", "RUN"},
               {"SQUARES", "DONE", "LAST LINE RUNS"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("ERR"), std::string::npos) << run.out;
}

// create makes a data file as OS65D's CREATE makes it: the disk is the same byte for byte.
TEST_F(Os65dItself, CreatesAFileAsCreateDoes) {
  NEED_OS65D();
  system_copy("os65d.65d");
  const RunResult run = check(unlocked({"--type",      "RUN\"CREATE\"\\r",
                                        "--when",      "PASSWORD?",
                                        "--type",      "PASS\\r",
                                        "--when",      "FILE NAME?",
                                        "--type",      "NEWF\\r",
                                        "--when",      "FIRST TRACK OF FILE?",
                                        "--type",      "35\\r",
                                        "--when",      "NUMBER OF TRACKS",
                                        "--type",      "2\\r",
                                        "--when",      "HIS OK?",
                                        "--type",      "Y\\r",
                                        "--wait",      "20",
                                        "--save-disk", "by-os65d.65d",
                                        "os65d.65d"}));
  ASSERT_EQ(run.status, 0) << run.out;
  const RunResult created = disk({"create", "os65d.65d", "NEWF", "2"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out,
            "created an empty file as NEWF (data, 2 tracks) on tracks 35-36 of 'os65d.65d', a "
            "new entry\n");
  EXPECT_EQ(created.err,
            "vellacor-disk: warning: NEWF goes on tracks 35-36 of 'os65d.65d', free in the "
            "directory but holding data (a deleted or unlisted file's), which it writes over: no "
            "blank free tracks are left for it\n");
  EXPECT_EQ(file("os65d.65d"), file("by-os65d.65d"));
}

// dump shows a track's sectors as OS65D's DIR NN at the A* prompt sends them to the serial port.
TEST_F(Os65dItself, DumpsATrackAsDirNnShowsIt) {
  NEED_OS65D();
  system_copy("os65d.65d");
  const RunResult run =
      check(unlocked({"--type", "EXIT\\r", "--wait", "2", "--type", "IO ,03\\r", "--wait", "2",
                      "--type", "DIR 12\\r", "--wait", "5", "--type", "DIR 06\\r", "--wait", "5",
                      "--serial-out", "serial.txt", "os65d.65d"}));
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string sent = text_of(file("serial.txt"));
  for (const char* track : {"12", "6"}) {
    SCOPED_TRACE(track);
    const RunResult dumped = disk({"dump", "os65d.65d", track});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    const std::string map = dumped.out.substr(0, dumped.out.find("0000:"));
    EXPECT_NE(sent.find("\r\n" + map + "A*"), std::string::npos) << map << "\n" << sent;
  }
  EXPECT_EQ(disk({"dump", "os65d.65d", "12"}).out.substr(0, 42),
            "TRACK 12\r\n 01-01\r\n 02-01\r\n 03-01\r\n 04-01\r\n");
}

// A whole 8-inch data disk converted to 5.25 inches: OS65D loads and runs its programs from
// drive B.
TEST_F(Os65dItself, RunsProgramsFromAConvertedDisk) {
  NEED_OS65D();
  system_copy("os65d.65d");
  formatted("eight.hfe", "-8");
  write_file(dir / "long.bas", bytes_of_text(long_program()));
  write_file(dir / "square.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "--each", "eight.hfe", "long.bas", "square.bas"}).status, 0);
  const RunResult converted = disk({"convert", "eight.hfe", "five.65d", "-5"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.out,
            "moved LONG: tracks 1-3 to tracks 1-4\n"
            "moved SQUARE: track 4 to track 5\n"
            "converted 'eight.hfe' to 'five.65d', a 5.25-inch OS65D data disk of 2 files\n");
  const RunResult run = check({"--machine", "c1p",
                               "--drive-b", "five.65d",
                               "--when",    "Selection",
                               "--type",    "2\\r",
                               "--when",    "SYSTEM OPEN",
                               "--wait",    "1",
                               "--type",    "DISK!\"SE B\"\\r",
                               "--wait",    "2",
                               "--type",    "DISK!\"LO LONG\"\\r",
                               "--wait",    "4",
                               "--type",    "RUN\\r",
                               "--wait",    "5",
                               "--type",    "DISK!\"LO SQUARE\"\\r",
                               "--wait",    "3",
                               "--type",    "RUN\\r",
                               "--wait",    "3",
                               "--expect",  "LAST LINE RUNS",
                               "--expect",  "DONE",
                               "--screen",  "os65d.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
}

}  // namespace
