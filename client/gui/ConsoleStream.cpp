/*
 * Counts the exceptions in flight at construction; the destructor prints the collected text only
 * when no newer exception is unwinding.
 */
#include "client/gui/ConsoleStream.h"

#include <exception>

namespace Mossgrid {

ConsoleStream::ConsoleStream(ConsolePrinter* printer)
    : printer(printer), uncaughtAtStart(std::uncaught_exceptions()) {}

ConsoleStream::~ConsoleStream() {
    if (printer != nullptr && std::uncaught_exceptions() <= uncaughtAtStart) {
        printer->print(stream.str());
    }
}

} // namespace Mossgrid
