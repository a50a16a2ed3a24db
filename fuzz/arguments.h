// What the command-line fuzz targets make of a fuzzer's bytes: the arguments, split at each
// NUL, the first of them the program's name as the entry would see it (left out by the caller).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The arguments in `data`: a new one at each NUL byte, each byte that `keep` gives back kept.
template <typename Keep>
std::vector<std::string> arguments_of(const std::uint8_t* data, std::size_t size, Keep keep) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(keep(static_cast<char>(data[i])));
    }
  }
  return arguments;
}
