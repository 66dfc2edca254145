/*
 * Formats an UnsavedReport as one English phrase: the three counts are always present with plural
 * endings, and the world header is appended when flagged.
 */
#include "server/host/UnsavedReport.h"

#include <vector>

namespace Mossgrid::Server {

std::string UnsavedReport::describe() const {
    const auto count = [](std::size_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::vector<std::string> parts{count(gridItems, "grid item"), count(objects, "object"),
                                   count(stateFiles, "state file")};
    if (worldHeader) {
        parts.push_back("the world header");
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // With the header flagged: "2 grid items, 0 objects, 1 state file and the world header".
        text += i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ");
        text += parts[i];
    }
    return text;
}

} // namespace Mossgrid::Server
