#pragma once

namespace Mossgrid::Client {

// SIGINT and SIGTERM end the client the way closing its window does: the
// handler only notes the signal, and the frame loop, which looks at the note
// every frame, marks the window to close. So a stop by signal runs the same
// shutdown (world thread, engine and saver, the saver's last write, the
// local server) as a stop by the player.
void installStopSignalHandlers();

// Whether SIGINT or SIGTERM arrived since the handlers were installed.
bool stopSignalReceived();
// How many arrived: a second one while the client waits for its local server
// to save ends the client at once.
int stopSignalCount();

} // namespace Mossgrid::Client
