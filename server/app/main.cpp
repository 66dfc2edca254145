#include "server/app/CommandLine.h"
#include "server/app/ServerApplication.h"

#include <csignal>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    // A closed standard output or a peer that went away must not end the
    // server through SIGPIPE; the failed write is handled where it happens.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const Mossgrid::Server::CommandLine options = Mossgrid::Server::parseCommandLine(argc, argv);
        bool saved = false;
        {
            Mossgrid::Server::ServerApplication application(options.configPath, options.survivalEnabled,
                                                            options.port, options.worldData, options.logFile);
            saved = application.run();
        }
        // A stop that could not write everything has said so; it must not pass for success.
        return saved ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "Exception: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << "Exception: unknown exception" << std::endl;
        return 1;
    }
}
