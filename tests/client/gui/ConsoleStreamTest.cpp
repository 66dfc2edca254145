/*
 * Checks that ConsoleStream gathers what is written through operator<< or its stream member and
 * prints it as a single entry only when destroyed. An empty stream still prints an empty entry, a
 * null printer is accepted, and a stream unwound by an exception prints nothing.
 */
#include "client/gui/ConsoleStream.h"

#include "tests/support/client/RecordingPrinter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Mossgrid::ConsoleStream;
using Mossgrid::Test::RecordingPrinter;

TEST(ConsoleStream, PrintsWhatWasWrittenAsOneEntryWhenItGoes) {
    RecordingPrinter printer;
    {
        ConsoleStream out(&printer);
        out << "value " << 30 << '\n';
        out.stream << "second line";
        EXPECT_TRUE(printer.entries.empty());
    }
    { ConsoleStream empty(&printer); }
    { ConsoleStream dropped(nullptr); }
    EXPECT_EQ(printer.entries, (std::vector<std::string>{"value 30\nsecond line", ""}));
}

TEST(ConsoleStream, AMessageCutShortByAnExceptionIsNotPrinted) {
    RecordingPrinter printer;
    try {
        ConsoleStream out(&printer);
        out << "half";
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
        // A temporary stream prints when the full expression ends, here while still inside the
        // catch block.
        ConsoleStream(&printer) << "Error: failed";
    }
    EXPECT_EQ(printer.entries, std::vector<std::string>{"Error: failed"});
}

} // namespace
