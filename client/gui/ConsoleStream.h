#pragma once

#include "client/gui/ConsolePrinter.h"

#include <sstream>

namespace Mossgrid {

// Collects text and prints it as one console entry when it goes out of scope
// (also when nothing was written). Build one on the stack per message; with a
// null printer the text is dropped, and so is a message cut short by an
// exception, which reports the failure itself.
class ConsoleStream {
public:
    explicit ConsoleStream(ConsolePrinter* printer);
    ~ConsoleStream();
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

    template <typename T> std::ostream& operator<<(const T& value) { return stream << value; }

    ConsolePrinter* printer;
    std::ostringstream stream;

private:
    int uncaughtAtStart;
};

} // namespace Mossgrid
