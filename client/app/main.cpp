#include "client/app/CommandLine.h"
#include "client/app/Profiler.h"
#include "client/app/StopSignal.h"
#include "client/worldClient/WorldClient.h"

#include <exception>
#include <iostream>

using namespace Mossgrid::Client;

int main(int argc, char** argv) {
    // First of all, so that the whole start-up can be watched.
    const Profiler profiler;
    try {
        const CommandLine options = parseCommandLine(argc, argv, defaultClientConfigPath());
        installStopSignalHandlers();
        {
            // Destroyed before the profiler goes.
            WorldClient client(options.configPath, options.agentMode);
            client.run();
        }
        return 0;
    } catch (const std::exception& e) {
        // A failure must not look like success to whoever started the client.
        std::cerr << "Exception: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << "Exception: unknown exception" << std::endl;
        return 1;
    }
}
