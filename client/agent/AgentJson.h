#pragma once

// The reply side of the agent line protocol: compact one-line JSON objects.

#include "client/agent/AgentState.h"

#include "core/Box.h"
#include "core/IntPos.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace Mossgrid::Client {

// The text as a JSON string value: a backslash before each double quote and
// each backslash, control characters below 0x20 as \u00xx (so that no value
// can break the one-line framing), each byte that is not part of valid UTF-8
// as U+FFFD; other bytes pass unchanged.
std::string jsonQuote(std::string_view text);

// The value in the stream's current number format; null when it is not
// finite (a strict reader takes no nan or inf).
void writeJsonNumber(std::ostream& out, double value);

// "[x,y,z]" as signed decimal integers.
void writeJsonIntVec3(std::ostream& out, const BlockPos& position);

// "[x,y,z]", each component widened to double and written by
// writeJsonNumber.
void writeJsonVec3(std::ostream& out, float x, float y, float z);
void writeJsonVec3(std::ostream& out, const Gl::Point& point);
void writeJsonVec3(std::ostream& out, const Gl::Vector& vector);

// The reply to an action line: {"ok":true,"latestScreenshot":"<path>"}.
std::string makeActionReply(std::string_view latestScreenshot);

// {"ok":false,"error":"<text>"}.
std::string makeErrorReply(std::string_view error);

// The reply to an observe request. Floating-point values carry three
// decimals, integers none; block type names come from the process-wide
// catalog, "unknown" for a type it does not hold.
std::string makeStateJson(const AgentState& state, std::string_view latestScreenshot);

} // namespace Mossgrid::Client
