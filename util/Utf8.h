#pragma once

// Walking and cutting UTF-8 text byte sequence by byte sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace Vennick {

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4),
// 0 when it is not one: a stray or cut sequence, an overlong form, a
// surrogate or a value past U+10FFFF. `text` must not be empty.
std::size_t utf8SequenceLength(std::string_view text);

// Appends the code point `c` (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// The length of the longest start of `text` that holds at most `maxBytes`
// bytes and does not end inside a UTF-8 sequence: `text.size()` when it fits,
// else `maxBytes` backed off to the start of the sequence it would cut.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes);

} // namespace Vennick
