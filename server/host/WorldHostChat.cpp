// The world host's chat: lines from players are cleaned, stamped with the
// sender's name and a sequence number, and queued for the next broadcast.

#include "server/host/WorldHost.h"

#include <utility>

namespace Mossgrid::Server {

namespace {

constexpr std::size_t maximumChatBytes = 512;

// Control bytes go (so no line can break or recolour a client's console);
// bytes of 128 and above stay, as they carry UTF-8. Spaces are trimmed at both ends.
std::string cleanChatText(const std::string& text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) {
            cleaned.push_back(c);
        }
    }
    const std::size_t first = cleaned.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = cleaned.find_last_not_of(' ');
    return cleaned.substr(first, last - first + 1);
}

} // namespace

void WorldHost::addChatMessage(std::uint32_t playerId, const std::string& text) {
    if (text.empty() || text.size() > maximumChatBytes) {
        return;
    }
    std::string cleaned = cleanChatText(text);
    if (cleaned.empty()) {
        return;
    }

    std::string senderName;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto entry = playerProfiles.find(playerId);
        senderName =
            entry != playerProfiles.end() ? entry->second.name : "Player " + std::to_string(playerId);
    }

    // Only accepted lines take a number, so the ids have no gaps.
    const std::uint64_t messageId = chatSequence.fetch_add(1);
    std::lock_guard<std::mutex> lock(chatMutex);
    pendingChat.push_back({messageId, playerId, std::move(senderName), std::move(cleaned)});
}

std::vector<Net::ChatMessage> WorldHost::takeChatMessages() {
    std::lock_guard<std::mutex> lock(chatMutex);
    return std::exchange(pendingChat, {});
}

} // namespace Mossgrid::Server
