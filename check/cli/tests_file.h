// A tests file (--tests FILE) holds tests as the command line gives them (--test NAME and each
// test's options), a line an option:
//
//   # multiply: A times X, the product in A (low) and X (high)
//   call multiply
//
//   test 12 x 13
//   set-register A=0C
//   set-register X=0D
//   expect-register A=9C
//
//   test 255 x 255
//   set-register A=FF
//   set-register X=FF
//   expect-register A=01
//   expect-register X=FE
//
// Each line is an option's name, with or without its two dashes, and its value: the rest of the
// line, without the spaces and tabs around it (a text that begins or ends with a space writes it
// \x20). "test NAME" begins a test. Blank lines, and lines whose first character other than a
// space or a tab is '#', are skipped; a CR before the line feed is dropped. The lines are read as
// if they stood on the command line in place of --tests FILE: options before the first test are
// shared by every test, as the command line's are, and only the options that a test has its own
// of may be given (check/cli/options.cpp lists them).
//
// A file must be text (no NUL, no control character but the tab, CR and line feed: a disk image
// or a program given by mistake is said to be one) and hold at least one test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A line of a tests file: the option ("--set-register") and its value, if it has one.
struct TestsFileLine {
  int number = 0;
  std::string option;
  bool has_value = false;
  std::string value;
};
// The lines of a tests file as above; false with the error that names the line.
bool read_tests_file(std::string_view text, const std::string& file,
                     std::vector<TestsFileLine>& lines, std::string& error);
