#include "client/app/ClientConfig.h"
#include "client/app/CommandLine.h"
#include "client/app/Profiler.h"

#include <exception>
#include <filesystem>
#include <iomanip>
#include <iostream>

namespace {

using namespace Mossgrid::Client;

// The lines with which the client's start-up shows what it read.
void reportConfiguration(const std::string& configPath, const ClientConfig& config) {
    const std::string absolutePath = pathToUtf8(std::filesystem::absolute(configPath));
    std::cerr << "client config: " << std::quoted(absolutePath) << '\n';
    std::cerr << std::boolalpha << "network: enabled=" << config.network.enabled
              << ", host=" << config.network.host << ", port=" << config.network.port
              << ", start_local_server=" << config.network.startLocalServer << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    // First of all, so that the whole start-up can be watched.
    const Profiler profiler;
    try {
        const CommandLine options = parseCommandLine(argc, argv, defaultClientConfigPath());
        {
            // The client's world object belongs here: built from the path and
            // the agent flag, run until its window is to close, and destroyed
            // before the profiler goes. Loading the configuration and the two
            // lines below are then its own first steps:
            //     WorldClient client(options.configPath, options.agentMode);
            //     client.run();
            // Until it exists, the client reads its configuration and ends.
            const ClientConfig config = ClientConfig::load(options.configPath);
            reportConfiguration(options.configPath, config);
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
