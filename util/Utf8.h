#pragma once

#include <cstddef>
#include <string_view>

namespace Vennick {

// The length of the longest start of `text` that holds at most `maxBytes`
// bytes and does not end inside a UTF-8 sequence: `text.size()` when it fits,
// else `maxBytes` backed off to the start of the sequence it would cut.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes);

} // namespace Vennick
