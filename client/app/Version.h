#pragma once

#include <string_view>

namespace Mossgrid::Client {

// The client's version date, shown on the splash screen.
inline constexpr std::string_view versionDate = "2026-08-12";

} // namespace Mossgrid::Client
