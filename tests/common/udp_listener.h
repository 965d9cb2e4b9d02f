#pragma once
// A UDP socket bound to 127.0.0.1 that collects the datagrams sent to it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zk::test {

struct udp_listener {
    int fd = -1;             // bound socket, -1 when it could not be made
    std::uint16_t port = 0;  // bound port; 0 when binding failed
    // Port 0 lets the kernel choose a free high port.
    explicit udp_listener(std::uint16_t wanted = 0) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(wanted);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~udp_listener() {
        if (fd >= 0) ::close(fd);
    }
    udp_listener(const udp_listener&) = delete;
    udp_listener& operator=(const udp_listener&) = delete;

    // Every datagram that arrives within the first wait; stops after 200 ms of silence.
    std::vector<std::string> receive_all(std::chrono::milliseconds first_wait = std::chrono::milliseconds(2000)) {
        std::vector<std::string> out;
        if (port == 0) return out;
        int wait = static_cast<int>(first_wait.count());
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0) break;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0) break;
            out.emplace_back(buf, static_cast<std::size_t>(n));
            wait = 200;
        }
        return out;
    }
};

}  // namespace zk::test
