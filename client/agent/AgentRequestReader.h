#pragma once

// Reading agent request lines. A request is meant to be a one-line JSON
// object, but no JSON parser reads it: the command and each field are found
// by plain text searches, so members may stand in any order and whatever is
// not searched for is ignored. Outside programs rely on these exact rules.

#include "core/BlockType.h"

#include <optional>
#include <string>
#include <string_view>

namespace Mossgrid::Client {

// True when the line holds "cmd":"<name>" or "cmd": "<name>" (exactly one
// blank after the colon), the name matching whole and in the same case.
bool hasCommand(std::string_view line, std::string_view name);

// A field is found at the first occurrence of the key in double quotes and
// then the first colon after it; without either the field is absent.

// True when the text behind the colon, cut to 8 characters, contains "true".
bool getBool(std::string_view line, std::string_view key);

// The number behind the colon (leading white space skipped, decimal or
// hexadecimal, reading stops at the first character that does not belong to
// it). The default when the field is absent, no number can be read, or the
// number is out of the range of a double or not finite ("nan", "inf").
double getNumber(std::string_view line, std::string_view key, double fallback);

// The characters between the first double quote behind the colon and the
// next double quote; escapes are not read. The default without such a pair.
std::string getString(std::string_view line, std::string_view key, const std::string& fallback);

// The block type named by `type`, else by `block`: an exact name of the
// process-wide catalog, or a name that begins with "rock", "grass" or "soil"
// (tested in that order). Nothing for an empty or unknown name.
std::optional<BlockType> getBlockType(std::string_view line);

} // namespace Mossgrid::Client
