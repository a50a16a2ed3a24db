// Symbols from ld65, and the addresses that options name with them: for the options of
// vellacor-check and vellacor-disk that take an address, and for the report and the trace.
//
// ld65 writes two files that hold a program's symbols, told apart here by what they hold:
//
//   its debug file (--dbgfile), a line a record, each a keyword, a tab and comma-separated
//   key=value pairs, the first line "version<TAB>major=2,minor=0":
//     scope  id=1,name="add",mod=0,type=scope,size=4,parent=0,sym=5,span=3
//     sym
//     id=2,name="result",addrsize=absolute,size=2,scope=0,def=5,ref=1+3,val=0x20D,seg=2,type=lab
//   Of it the `sym` lines are read: `name` and `val` (an import, type=imp, has no value and is
//   left out), `type` (lab for a label, equ for a constant), and `scope`, whose `scope` lines
//   give a symbol in a .proc or .scope its full name as ca65 spells it ("add::inner") beside
//   its own; a cheap local (@loop) has its own name only. Other lines are checked for their
//   shape only.
//
//   its label file (-Ln), the VICE monitor's "al" commands, one a label:
//     al 00020D .result
//   The same label may come twice (as an export and as itself); labels of scopes and cheap
//   locals come by their own names only.
//
// A name given twice with two values is ambiguous: naming it is an error that says where each
// comes from. ca65's names are case-sensitive, and so are these.
//
// Bounds: a name (of a symbol or a scope) has at most 256 characters, and the names kept, each
// symbol's own and its full name, come to at most 16 MiB, so that a damaged or hostile file
// (64 nested scopes of 30,000-character names would ask for some 80 GB of full names) is an
// error that names its line, not a machine out of memory. ld65 ends every line of its debug
// file with a line end: one that ends without it is cut short, its last value with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Symbol {
  std::string name;
  std::uint32_t value = 0;
  bool label = false;  // a label (not a constant): it may name an instruction's address
  std::string file;
  int line = 0;
};
struct SymbolTable {
  std::vector<Symbol> symbols;
  std::map<std::uint16_t, std::string> labels;  // the name each labelled address goes by
  std::string files;                            // the files read, quoted, for messages
  std::size_t name_bytes = 0;                   // of the names kept, which are bounded
  int debug_files = 0;                          // of them, ld65's debug files
};
// Adds the symbols of `text`, ld65's debug file or label file as its first line shows, read
// from `file`; false with an error that names the line where it is damaged.
bool read_symbols(std::string_view text, const std::string& file, SymbolTable& table,
                  std::string& error);
// Chooses the name of each labelled address, once every file is read.
void index_labels(SymbolTable& table);
// The label at `address`, or "".
std::string address_name(const SymbolTable& table, std::uint16_t address);
// An address as an option gives it: "$020D" or "0x020D" (1 to 4 hexadecimal digits), a symbol
// (a name the files define, with or without VICE's leading '.'), or bare hexadecimal digits
// that are not a symbol's name; any of them with "+N" or "-N" after it (N decimal, or
// hexadecimal after $ or 0x: "product+1"), within $0000-$FFFF. False with the error.
bool parse_address(const std::string& text, const SymbolTable& table, std::uint16_t& address,
                   std::string& error);
