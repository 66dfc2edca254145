#pragma once

// Values written as TOML text, for the programs' own configuration and state
// files. Everything written here reads back as the same value.

#include <string>
#include <string_view>

namespace Vennick::Toml {

// A double with 17 significant digits in general notation ("%.17g"):
// 12.0 gives "12", 0.1 gives "0.10000000000000001", 1e16 gives
// "10000000000000000". Whole values thus read back as integers, which the
// float readers take back exactly. Non-finite values come out as inf or nan.
std::string formatDouble(double value);

// `text` as a TOML basic string with its quotes. Backslashes and double
// quotes are escaped, control characters written as escapes, and byte
// sequences that are not UTF-8 replaced by U+FFFD, so the file always parses.
std::string quote(std::string_view text);

// Whether `text` is valid UTF-8 (quote would then keep it unchanged apart
// from escapes).
bool isValidUtf8(std::string_view text);

} // namespace Vennick::Toml
