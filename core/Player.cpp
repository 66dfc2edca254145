/*
 * Prints the player's id and position for log lines.
 */
#include "core/Player.h"

#include <ostream>

namespace Mossgrid {

void Player::print(std::ostream& os) const {
    os << "Player(id=" << id << ", pos=" << position << ')';
}

} // namespace Mossgrid
