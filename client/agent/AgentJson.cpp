/*
 * Builds the one-line JSON replies of the agent: jsonQuote escapes text, writeJsonNumber and the
 * vector writers put numbers into a caller's stream, and makeStateJson assembles an observe reply
 * from an AgentState through them. The action and error replies are plain concatenations around
 * one quoted string. makeStateJson fixes the stream's locale and number format first, and every
 * number the helpers write afterwards inherits it. The player, camera, selection and placement
 * objects appear only when a game is entered and a player is present, while the network object is
 * always written.
 */
#include "client/agent/AgentJson.h"

#include "core/WorldCatalog.h"

#include "util/Utf8.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

namespace Mossgrid::Client {

namespace {

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// A type the catalog does not hold (a server may send any) is named, not
// failed on: the observer still gets its state.
std::string_view blockName(BlockType type) {
    const WorldClass* found = WorldCatalog::instance().find(type);
    return found != nullptr ? std::string_view(found->name) : std::string_view("unknown");
}

} // namespace

std::string jsonQuote(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string quoted;
    // Room for the text and its two quotes; escapes can still make the result grow beyond that.
    quoted.reserve(text.size() + 2);
    quoted += '"';
    while (!text.empty()) {
        // A zero length marks a byte that does not start a valid sequence; it is replaced and
        // skipped alone, so the bytes after it are tried afresh.
        const std::size_t length = Vennick::utf8SequenceLength(text);
        if (length == 0) {
            // A strict reader refuses the whole reply over one stray byte.
            Vennick::appendUtf8(quoted, U'\uFFFD');
            text.remove_prefix(1);
            continue;
        }
        const char c = text[0];
        const auto byte = static_cast<unsigned char>(c);
        // These tests look only at the first byte; a lead byte of a multibyte UTF-8 sequence is
        // 0x80 or above, so only single-byte characters can match them.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            quoted += "\\u00";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0x0F];
        } else {
            quoted.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    quoted += '"';
    return quoted;
}

void writeJsonNumber(std::ostream& out, double value) {
    if (std::isfinite(value)) {
        // Written with the stream's own flags; under makeStateJson's format 1.5 becomes 1.500.
        out << value;
    } else {
        out << "null"; // JSON has no form for these
    }
}

void writeJsonIntVec3(std::ostream& out, const BlockPos& position) {
    // Integers are not affected by fixed or precision, so coordinates stay whole numbers.
    out << '[' << position.x << ',' << position.y << ',' << position.z << ']';
}

void writeJsonVec3(std::ostream& out, float x, float y, float z) {
    out << '[';
    // Each float widens to double; a float NaN or infinity stays non-finite and is written as
    // null.
    writeJsonNumber(out, x);
    out << ',';
    writeJsonNumber(out, y);
    out << ',';
    writeJsonNumber(out, z);
    out << ']';
}

void writeJsonVec3(std::ostream& out, const Gl::Point& point) {
    writeJsonVec3(out, point.x, point.y, point.z);
}

void writeJsonVec3(std::ostream& out, const Gl::Vector& vector) {
    writeJsonVec3(out, vector.x, vector.y, vector.z);
}

std::string makeActionReply(std::string_view latestScreenshot) {
    return "{\"ok\":true,\"latestScreenshot\":" + jsonQuote(latestScreenshot) + "}";
}

std::string makeErrorReply(std::string_view error) {
    return "{\"ok\":false,\"error\":" + jsonQuote(error) + "}";
}

std::string makeStateJson(const AgentState& state, std::string_view latestScreenshot) {
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point and adds no digit grouping, whatever the
    // global locale is; a comma would break the JSON.
    out.imbue(std::locale::classic());
    // Fixed notation never uses an exponent; 0.1234 prints as 0.123 and 90 as 90.000.
    out << std::fixed << std::setprecision(3);
    out << "{\"ok\":true"
        << ",\"hasWorld\":" << boolText(state.inGame)
        << ",\"latestScreenshot\":" << jsonQuote(latestScreenshot);
    // inGame without a player object omits the player, camera, selection and placement objects
    // entirely.
    if (state.inGame && state.player) {
        const AgentPlayerState& p = *state.player;
        out << ",\"player\":{\"pos\":";
        writeJsonVec3(out, p.position);
        out << ",\"speed\":";
        writeJsonVec3(out, p.speed);
        out << ",\"onSurface\":" << boolText(p.onSurface) << ",\"flying\":" << boolText(p.flying)
            << ",\"inWater\":" << boolText(p.inWater) << "}";

        out << ",\"camera\":{\"pos\":";
        writeJsonVec3(out, p.cameraPosition);
        out << ",\"front\":";
        writeJsonVec3(out, p.cameraFront);
        out << ",\"yaw\":";
        writeJsonNumber(out, p.cameraYaw);
        out << ",\"pitch\":";
        writeJsonNumber(out, p.cameraPitch);
        out << ",\"underwaterAmount\":";
        writeJsonNumber(out, p.underwaterAmount);
        out << "}";

        out << ",\"selection\":{\"selectedBlock\":" << jsonQuote(blockName(p.selectedBlock))
            << ",\"hit\":" << boolText(p.hit);
        // Without a hit the selection object ends after "hit":false.
        if (p.hit) {
            const PackedBlock w = p.hitBlockWord;
            out << ",\"hitBlock\":";
            writeJsonIntVec3(out, p.hitBlock);
            out << ",\"placeBlock\":";
            writeJsonIntVec3(out, p.placeBlock);
            // unsigned{} makes each field print as a decimal number even where its accessor
            // returns a character-sized type, which the stream would write as a character; the
            // braces also reject any narrowing conversion at compile time.
            out << ",\"targetType\":" << jsonQuote(blockName(Packed::type(w)))
                << ",\"quantity\":" << unsigned{Packed::quantity(w)}
                << ",\"moisture\":" << unsigned{Packed::moisture(w)}
                << ",\"variant\":" << unsigned{Packed::variant(w)}
                << ",\"absorptionAccumulator\":" << unsigned{Packed::absorptionAccumulator(w)}
                << ",\"plantStress\":" << unsigned{Packed::plantStress(w)};
        }
        out << "}";

        out << ",\"placement\":{\"enabled\":" << boolText(p.blockEditMode)
            << ",\"brushRadius\":" << p.brushRadius
            << ",\"brushOrientation\":" << jsonQuote(p.brushOrientation)
            << ",\"brushShape\":" << jsonQuote(p.brushShape) << "}";
    }
    out << ",\"network\":{\"enabled\":" << boolText(state.networkEnabled)
        << ",\"connected\":" << boolText(state.connected);
    if (state.connected) {
        // The id is written only while connected, so a reader must not expect the field otherwise.
        out << ",\"playerId\":" << state.playerId;
    }
    // Closes the network object and the reply; the line feed is added by the caller.
    out << "}}";
    return out.str();
}

} // namespace Mossgrid::Client
