// ld65's debug and label files of any bytes through the symbol reader, and the names it read
// back through the addresses that options give. What it keeps stays within its bounds, and
// every refusal says why.
#include <string>
#include <string_view>

#include "check/symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SymbolTable table;
  std::string error;
  if (!read_symbols(text, "fuzz.dbg", table, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  index_labels(table);
  if (table.name_bytes > 16 * 1024 * 1024) __builtin_trap();
  std::size_t checked = 0;
  for (const Symbol& symbol : table.symbols) {
    if (symbol.name.empty()) __builtin_trap();
    // A name that an option could not take for a symbol ($12, 0x12, VICE's .name) is not
    // asked for; the first few others are.
    const char first = symbol.name[0];
    if (first == '$' || first == '.' || symbol.name.starts_with("0x") ||
        symbol.name.starts_with("0X") || symbol.value > 0xFFFF || ++checked > 16) {
      continue;
    }
    std::uint16_t address = 0;
    if (parse_address(symbol.name, table, address, error)) {
      // Another symbol of the name may give the value the first of them gives.
      bool given = false;
      for (const Symbol& other : table.symbols) {
        given = given || (other.name == symbol.name && other.value == address);
      }
      if (!given) __builtin_trap();
    } else if (error.find("ambiguous") == std::string::npos) {
      __builtin_trap();
    }
  }
  for (const auto& [address, name] : table.labels) {
    if (address_name(table, address) != name) __builtin_trap();
  }
  return 0;
}
