#include "tests/support/ReservedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Mossgrid::Test {

ReservedPort::ReservedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close, which may overwrite it, so the exception reports whichever
        // of setsockopt, bind or getsockname failed.
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), "bind");
    }
    m_port = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort() {
    ::close(m_fd);
}

} // namespace Mossgrid::Test
