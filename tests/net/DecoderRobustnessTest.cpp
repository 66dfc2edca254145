// Every decoder fed cut-off and random payloads must return a record or
// throw one of the protocol's own errors: never crash, hang or allocate
// more than the payload could hold (the sanitizers watch the allocations).

#include "tests/net/MessageSamples.h"
#include "tests/net/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Under AddressSanitizer any single allocation above 64 MiB aborts the run,
// so a count taken from the wire cannot drive a huge reservation unnoticed.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=64";
}

using namespace Mossgrid::Net;
using namespace Mossgrid::Net::Test;

namespace {

enum class Outcome { Decoded, Refused, Foreign };

Outcome decodeOnce(const CodecSample& sample, const Message& message) {
    try {
        sample.roundTrip(message);
        return Outcome::Decoded;
    } catch (const ProtocolError&) {
        return Outcome::Refused;
    } catch (const SerializationError&) {
        return Outcome::Refused;
    } catch (...) {
        return Outcome::Foreign;
    }
}

} // namespace

TEST(DecoderRobustness, EveryTruncationIsRefused) {
    for (const CodecSample& sample : codecSamples()) {
        if (!sample.roundTrip) {
            continue;
        }
        SCOPED_TRACE(sample.name);
        const std::size_t size = sample.message.payload.size();
        for (std::size_t n = 0; n < size; ++n) {
            try {
                sample.roundTrip(truncated(sample.message, n));
                ADD_FAILURE() << "decoded when cut at " << n;
            } catch (const SerializationError& e) {
                const std::string text = e.what();
                EXPECT_TRUE(text == "Unexpected end of payload" ||
                            text == "Unexpected end of payload while reading string")
                    << text;
            }
        }
        EXPECT_EQ(decodeOnce(sample, sample.message), Outcome::Decoded);
    }
}

TEST(DecoderRobustness, RandomPayloadsDecodeOrAreRefused) {
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr int RunsPerType = 3000;

    for (const CodecSample& sample : codecSamples()) {
        if (!sample.roundTrip) {
            continue;
        }
        SCOPED_TRACE(sample.name);
        int foreign = 0;
        for (int run = 0; run < RunsPerType; ++run) {
            Message message(sample.type);
            if (run % 2 == 0) {
                // Pure noise of a random length.
                message.payload.resize(std::uniform_int_distribution<std::size_t>(0, 96)(random));
                for (auto& b : message.payload) {
                    b = static_cast<std::uint8_t>(byte(random));
                }
            } else {
                // The sample with a few bytes changed and a random length, so
                // counts and strings land near their bounds.
                message.payload = sample.message.payload;
                const int edits = std::uniform_int_distribution<int>(1, 4)(random);
                for (int e = 0; e < edits && !message.payload.empty(); ++e) {
                    const std::size_t at =
                        std::uniform_int_distribution<std::size_t>(0, message.payload.size() - 1)(random);
                    message.payload[at] = static_cast<std::uint8_t>(byte(random));
                }
                const std::size_t length =
                    std::uniform_int_distribution<std::size_t>(0, message.payload.size() + 16)(random);
                message.payload.resize(length, static_cast<std::uint8_t>(byte(random)));
            }
            if (decodeOnce(sample, message) == Outcome::Foreign) {
                ++foreign;
            }
        }
        EXPECT_EQ(foreign, 0);
    }
}
