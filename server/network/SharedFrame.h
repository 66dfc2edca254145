#pragma once

#include "net/Protocol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Mossgrid::Server {

// One whole encoded frame (6-byte header, then the payload), or several back
// to back, immutable, so that one encoding can wait in the write queues of
// many sessions at once.
using SharedFrame = std::shared_ptr<const std::vector<std::uint8_t>>;

// Throws Net::ProtocolError "Payload is too large" for a payload above
// Net::MaxPayloadSize.
inline SharedFrame encodeSharedFrame(const Net::Message& message) {
    return std::make_shared<const std::vector<std::uint8_t>>(Net::encodeFrame(message));
}

} // namespace Mossgrid::Server
