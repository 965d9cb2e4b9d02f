// Network manager, ping and syslog sender, on loopback only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/net/network_manager.h"
#include "framework/net/ping_packet.h"
#include "framework/logs/log_manager.h"
#include "framework/net/udp_syslog_sender.h"
#include "tests/common/udp_listener.h"
#include "tests/framework_platform/log_capture.h"

namespace {

using namespace std::chrono_literals;
using zk::net::network_manager;
using zk::net::socket_info;

using zk::test::udp_listener;

// RFC 1071 the textbook way: 16-bit big-endian words, end-around carry.
std::uint16_t reference_checksum(const unsigned char* d, std::size_t n) {
    // 32 bits leave room for the carries. The largest input here is a packet of 64 bytes, or 32
    // words, whose sum stays far below the limit, so the carries can be folded in at the end.
    std::uint32_t sum = 0;
    // The condition i + 1 < n stops before a last single byte, so d[i + 1] stays inside the input.
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += (static_cast<std::uint32_t>(d[i]) << 8) | d[i + 1];
    // A last single byte counts as the high half of a word whose low half is zero.
    if (n % 2) sum += static_cast<std::uint32_t>(d[n - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // The result is a plain number whose high half is the first byte on the wire. The packet test
    // compares it byte by byte for that reason.
    return static_cast<std::uint16_t>(~sum);
}

// Covers the text forms that end up in log messages, including values without a name and records
// that were never filled.
TEST(SocketTexts, DescAddressAndRecord) {
    // The number of AF_INET6 differs between platforms, so the expected text takes it from the
    // constant. Protocol 58 has no name in this output and shows the '#' mark.
    zk::net::socket_desc raw6{AF_INET6, SOCK_RAW, IPPROTO_ICMPV6};
    EXPECT_STREQ(raw6.to_string(),
                 ("family=" + std::to_string(AF_INET6) + "(inet_v6), type=3(raw), protocol=58(#)").c_str());
    zk::net::socket_desc udp{AF_INET, SOCK_DGRAM, IPPROTO_UDP};
    EXPECT_STREQ(udp.to_string(), "family=2(inet_v4), type=2(datagram), protocol=17(UDP)");
    // Unknown values must still print. The number stays visible and the name becomes '*' for the
    // family, '-' for the type and '#' for the protocol.
    zk::net::socket_desc odd{12345, 77, 99};
    EXPECT_STREQ(odd.to_string(), "family=12345(*), type=77(-), protocol=99(#)");

    zk::net::socket_address zero;
    EXPECT_STREQ(zero.to_string(), "[none]");
    EXPECT_STREQ(zero.to_host_name(), "[none]");
    // An unset address does not equal even itself. Comparing two unfilled records therefore does
    // not report the same peer.
    EXPECT_FALSE(zero.equals(zero));

    zk::net::socket_address v4;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port is stored in network byte order, and port() has to turn it back into 8080.
    a.sin_port = htons(8080);
    inet_pton(AF_INET, "10.1.2.3", &a.sin_addr);
    // The address record holds a socket address byte for byte. Copying with memcpy avoids reading
    // the byte array through a pointer of another type.
    std::memcpy(v4.bytes, &a, sizeof a);
    EXPECT_STREQ(v4.to_string(), "10.1.2.3");
    EXPECT_EQ(v4.port(), 8080);

    zk::net::socket_address v6;
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8::1:ff", &b.sin6_addr);
    std::memcpy(v6.bytes, &b, sizeof b);
    // IPv6 addresses are written in full: eight groups of four digits, no "::" and no dropped
    // zeros. Code that compares these texts must use the same long form.
    EXPECT_STREQ(v6.to_string(), "2001:0db8:0000:0000:0000:0000:0001:00ff");
    EXPECT_TRUE(v6.equals(v6));

    // A default record is not valid but can be printed, which the error messages for refused
    // records depend on.
    socket_info none;
    EXPECT_FALSE(none.is_valid());
    EXPECT_STREQ(none.to_string(),
                 "{ host='', port=65535, desc{family=0(unspecified), type=0(unknown), protocol=0(Hop-by-Hop_v6)}, "
                 "ip=[none], socket=-1 }");
}

// Without init() every call that needs the network refuses, and open_socket leaves the record
// without a socket. Closing such a record still succeeds, so clean-up code need not know how far
// the opening got.
TEST(NetworkManager, RefusesWorkBeforeInit) {
    network_manager net;
    socket_info s("127.0.0.1", 9, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_FALSE(net.open_socket(s));
    EXPECT_EQ(s.socket, zk::net::invalid_socket);
    EXPECT_FALSE(net.send_data(s, std::string("x")));
    std::vector<unsigned char> out;
    EXPECT_FALSE(net.receive_data(s, out, nullptr));
    EXPECT_FALSE(net.ping("127.0.0.1", true, 1, 1));
    EXPECT_TRUE(net.close_socket(s));  // no socket: true at once
}

TEST(NetworkManager, OpenSendReceiveOverLoopback) {
    network_manager net;
    ASSERT_TRUE(net.init());
    udp_listener l;
    ASSERT_NE(l.port, 0);

    socket_info s("127.0.0.1", l.port, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_TRUE(net.open_socket(s));
    EXPECT_TRUE(s.is_valid());
    // open_socket fills the address and its length from the host, port and family. is_valid()
    // needs both, so a record becomes usable for sending by being opened.
    EXPECT_EQ(s.ip_len, sizeof(sockaddr_in));
    EXPECT_STREQ(s.ip.to_string(), "127.0.0.1");
    EXPECT_EQ(s.ip.port(), l.port);

    zk::static_string_t<27> fixed("fixed");
    // The three sends use different argument types: a string, a byte vector and a fixed-capacity
    // string. Each must produce one datagram with exactly the given bytes and no closing NUL.
    EXPECT_TRUE(net.send_data(s, std::string("first")));
    EXPECT_TRUE(net.send_data(s, std::vector<unsigned char>{'v', 'e', 'c'}));
    EXPECT_TRUE(net.send_data(s, fixed));
    EXPECT_EQ(l.receive_all(), (std::vector<std::string>{"first", "vec", "fixed"}));

    // The manager receives on the listener's socket and learns the sender.
    socket_info r;
    // `r` borrows the listener's descriptor and is not passed to close_socket here. The type and
    // protocol are set by hand because open_socket, which normally starts a record, was not used.
    // Host, port and address stay empty for receive_data to fill.
    r.socket = l.fd;
    r.desc = {AF_INET, SOCK_DGRAM, IPPROTO_UDP};
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    ASSERT_TRUE(net.send_data(s, std::string("abc")));  // three bytes: a short datagram is still one message
    std::vector<unsigned char> got;
    ASSERT_TRUE(net.receive_data(r, got, nullptr));
    EXPECT_EQ(std::string(got.begin(), got.end()), "abc");
    // The kernel picked the local port of `s`, so it has to be asked for. Finding the same port in
    // `r` shows that the record was filled from the sender and not from the listener.
    getsockname(static_cast<int>(s.socket), reinterpret_cast<sockaddr*>(&mine), &len);
    EXPECT_EQ(r.port, ntohs(mine.sin_port));
    EXPECT_FALSE(r.host.empty());
    EXPECT_STREQ(r.ip.to_string(), "127.0.0.1");

    // Saved first, because close_socket resets the field in the record.
    const int fd = static_cast<int>(s.socket);
    EXPECT_TRUE(net.close_socket(s));
    EXPECT_EQ(s.socket, zk::net::invalid_socket);
    // fcntl fails on a descriptor that is no longer open. This shows that the socket itself was
    // closed and not just the number in the record replaced.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// A TCP listener on 127.0.0.1 with a kernel-chosen port.
struct tcp_listener {
    int fd = -1;
    std::uint16_t port = 0;
    tcp_listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On failure `port` stays 0, which the tests check before they go on. The destructor still
        // closes the socket if it was created.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 2) != 0) return;
        socklen_t len = sizeof a;
        // bind was given port 0, which lets the kernel choose a free one. The real number is known
        // only after asking for it.
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~tcp_listener() {
        if (fd >= 0) ::close(fd);
    }
};

// Passed to receive_data to say which socket errors merely end the wait. A receive that runs into
// SO_RCVTIMEO reports one of these two codes.
bool accept_would_block(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

// A TCP stream has no message borders, so receive_data decides by block length whether more is to
// come. The test takes it through its ways of stopping: a long block, a time-out and the peer
// closing.
TEST(NetworkManager, StreamReceiveCollectsShortBlocks) {
    network_manager net;
    ASSERT_TRUE(net.init());
    tcp_listener l;
    ASSERT_NE(l.port, 0);
    socket_info c("127.0.0.1", l.port, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE(net.open_socket(c));
    // The connection already waits in the listener's queue once open_socket has succeeded, so
    // accept does not block.
    int peer = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // 200 ms is longer than the 50 ms pause of the sending thread, so the second block arrives in
    // time. Without a limit the receives that find nothing would wait forever.
    timeval tv{0, 200000};
    setsockopt(static_cast<int>(c.socket), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    // Blocks of at most 20 bytes ask for more; a longer block ends the receive.
    const std::string longer(30, 'L');
    ASSERT_EQ(::send(peer, "short", 5, 0), 5);
    // The pause keeps the two sends apart. Sent together, they could arrive as one block of 35
    // bytes, and the rule for short blocks would not be tested.
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        ::send(peer, longer.data(), longer.size(), 0);
    });
    std::vector<unsigned char> got;
    EXPECT_TRUE(net.receive_data(c, got, accept_would_block));
    // The thread uses `peer` and `longer`, so it must be finished before the test goes on with
    // them.
    later.join();
    EXPECT_EQ(std::string(got.begin(), got.end()), "short" + longer);

    // An accepted time-out ends the receive with what arrived ...
    ASSERT_EQ(::send(peer, "tiny", 4, 0), 4);
    // "tiny" has 4 bytes, so the receive asks for more and runs into the time-out. The function
    // passed in accepts that error, and the 4 bytes count as the result.
    EXPECT_TRUE(net.receive_data(c, got, accept_would_block));
    EXPECT_EQ(std::string(got.begin(), got.end()), "tiny");
    // ... and with nothing it is a failure; an error not accepted is one too.
    EXPECT_FALSE(net.receive_data(c, got, accept_would_block));
    EXPECT_FALSE(net.receive_data(c, got, nullptr));
    // The peer closing ends the receive.
    ASSERT_EQ(::send(peer, "bye", 3, 0), 3);
    ::close(peer);
    // "bye" is short too, so a second read follows. It reports the end of the stream, which is not
    // an error, and that is why no function for accepted errors is needed.
    EXPECT_TRUE(net.receive_data(c, got, nullptr));
    EXPECT_EQ(std::string(got.begin(), got.end()), "bye");
    EXPECT_TRUE(net.close_socket(c));
}

TEST(NetworkManager, RefusedConnectionClosesTheSocket) {
    network_manager net;
    ASSERT_TRUE(net.init());
    std::uint16_t port;
    {
        tcp_listener l;  // take a free port, then close it again
        port = l.port;
    }
    socket_info c("127.0.0.1", port, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Nothing listens on the port any more, so the loopback connection is refused at once. By then
    // the socket has been created, and open_socket has to give it up and reset the record.
    EXPECT_FALSE(net.open_socket(c));
    EXPECT_EQ(c.socket, zk::net::invalid_socket);
}

// Takes one record that works and spoils a single field at a time. A record that passes in spite
// of the change shows exactly which check is missing.
TEST(NetworkManager, InvalidRecordsAreRefusedBeforeSending) {
    network_manager net;
    ASSERT_TRUE(net.init());
    udp_listener l;
    socket_info good("127.0.0.1", l.port, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_TRUE(net.open_socket(good));
    struct Case {
        const char* name;
        void (*spoil)(socket_info&);
    } cases[] = {
        {"unset port", [](socket_info& s) { s.port = zk::net::unset_port; }},
        {"empty host", [](socket_info& s) { s.host.clear(); }},
        {"zero address", [](socket_info& s) { s.ip = zk::net::socket_address{}; }},
        {"no address length", [](socket_info& s) { s.ip_len = 0; }},
        {"no socket", [](socket_info& s) { s.socket = zk::net::invalid_socket; }},
        {"no protocol", [](socket_info& s) { s.desc.protocol = 0; }},
    };
    for (const auto& c : cases) {
        // The copy carries the same socket number as `good`, so the five records that keep it
        // could really send if the check let them through. Only `good` is closed at the end.
        socket_info bad = good;
        c.spoil(bad);
        EXPECT_FALSE(bad.is_valid()) << c.name;
        EXPECT_FALSE(net.send_data(bad, std::string("never"))) << c.name;
    }
    // A false result does not rule out that a datagram went out first. The listener settles it by
    // receiving nothing for 100 ms.
    EXPECT_TRUE(l.receive_all(100ms).empty());
    net.close_socket(good);
}

TEST(NetworkManager, WildcardHostAndWaitSocket) {
    network_manager net;
    ASSERT_TRUE(net.init());
    // An empty host and port 0 are accepted here: the record is meant for the local side, and the
    // empty host turns into the wildcard address.
    socket_info any("", 0, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_TRUE(net.open_socket(any));
    EXPECT_STREQ(any.ip.to_string(), "0.0.0.0");
    // The first flag waits for data to read and the second for room to write. A fresh UDP socket
    // can be written at once, while nothing has arrived to read, so the second wait runs its full
    // time and gives 0.
    EXPECT_GT(net.wait_socket(any.socket, 100, false, true), 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(net.wait_socket(any.socket, 150, true, false), 0);
    // Ten milliseconds less than asked for, to allow for rounding in the timers.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 140ms);
    EXPECT_TRUE(net.close_socket(any));
    EXPECT_EQ(net.wait_socket(1 << 20, 10, true, false), -1);  // not a descriptor
}

TEST(NetworkManager, MyIpAgreesWithTheKernelInterfaceList) {
    // Independent list: the classic interface ioctl, IPv4 only.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // Room for 64 entries. ifc_len goes in as the size of the buffer and comes back as the number
    // of bytes filled.
    std::vector<char> buf(64 * sizeof(ifreq));
    ifconf conf{};
    conf.ifc_len = static_cast<int>(buf.size());
    conf.ifc_buf = buf.data();
    ASSERT_EQ(ioctl(fd, SIOCGIFCONF, &conf), 0);
    std::set<std::string> expected;
    for (int off = 0; off < conf.ifc_len; off += static_cast<int>(sizeof(ifreq))) {
        // A copy, because the flags request below writes into the same union that holds the
        // address. The address text therefore has to be made before that ioctl.
        ifreq req = *reinterpret_cast<ifreq*>(buf.data() + off);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&req.ifr_addr)->sin_addr, text, sizeof text);
        if (ioctl(fd, SIOCGIFFLAGS, &req) != 0) continue;
        // Loopback interfaces and those that are not both up and running are left out. get_my_ip
        // must apply the same filter for the two lists to match.
        if ((req.ifr_flags & IFF_LOOPBACK) || !(req.ifr_flags & IFF_UP) || !(req.ifr_flags & IFF_RUNNING)) continue;
        expected.insert(text);
    }
    ::close(fd);

    network_manager net;  // get_my_ip works without init
    std::vector<std::string> mine;
    bool ok = net.get_my_ip(mine, true);
    // A machine with nothing but loopback is a valid place to run this: the list is then empty and
    // the call must say false.
    EXPECT_EQ(ok, !expected.empty());
    // Compared as sets, since the two sources may give the addresses in a different order.
    EXPECT_EQ(std::set<std::string>(mine.begin(), mine.end()), expected);
    for (const auto& a : mine) EXPECT_EQ(a.find(':'), std::string::npos) << a;

    std::vector<std::string> all;
    // Without the IPv4 limit the list may grow but must keep every address found before. The
    // result is not checked, because a machine may have no address at all.
    net.get_my_ip(all, false);
    EXPECT_GE(all.size(), mine.size());
    for (const auto& a : mine) EXPECT_NE(std::find(all.begin(), all.end(), a), all.end());
    // Loopback has to be missing in both families. The IPv6 form is written in full, as these
    // texts are not shortened.
    for (const auto& a : all) {
        EXPECT_NE(a, "127.0.0.1");
        EXPECT_NE(a, "0000:0000:0000:0000:0000:0000:0000:0001");
    }
}

TEST(Ping, ChecksumAgreesWithReferenceComputation) {
    // Example of RFC 1071 section 3: checksum 0x220d on the wire.
    const unsigned char rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    std::uint16_t c = zk::net::internet_checksum(rfc, sizeof rfc);
    unsigned char wire[2];
    // The checksum is copied as it lies in memory, because that is how it goes out. Taking it
    // apart with shifts would test its numeric value, which depends on the byte order of the
    // machine.
    std::memcpy(wire, &c, 2);
    EXPECT_EQ(wire[0], 0x22);
    EXPECT_EQ(wire[1], 0x0d);

    // The shared payload has to be filled before it is copied into a packet.
    zk::net::fill_ping_payload();
    zk::net::ping_packet p;
    p.id = 0x1234;
    std::memcpy(p.data, zk::net::ping_payload(), zk::net::ping_payload_size);
    // Includes both ends of the 16-bit counter. The same packet is prepared again each time, so a
    // checksum left from the previous round must not enter the new one.
    for (std::uint16_t seq : {0, 1, 77, 65535}) {
        p.prepare(seq, 0x0102030405060708ull + seq);
        unsigned char bytes[64];
        std::memcpy(bytes, &p, 64);
        // Type 8 is the ICMP echo request. The header takes 8 bytes, so the payload starts at byte
        // 8, and its entry 47 is the closing NUL.
        EXPECT_EQ(bytes[0], 8);
        EXPECT_EQ(bytes[8], '0');
        EXPECT_EQ(bytes[8 + 46], '^');
        EXPECT_EQ(bytes[8 + 47], 0);
        // The checksum field holds the reference checksum of the packet with the field zeroed ...
        unsigned char zeroed[64];
        std::memcpy(zeroed, bytes, 64);
        zeroed[2] = zeroed[3] = 0;
        std::uint16_t ref = reference_checksum(zeroed, 64);
        // The reference is a number with the first wire byte on top, so its high half belongs in
        // byte 2 and its low half in byte 3.
        EXPECT_EQ(bytes[2], ref >> 8);
        EXPECT_EQ(bytes[3], ref & 0xFF);
        // ... so the whole packet sums to zero.
        EXPECT_EQ(reference_checksum(bytes, 64), 0);
    }
    // The payload starts with the characters "0123", bytes 30 31 32 33. Shown as one 32-bit number
    // on a little-endian machine they read 33323130.
    EXPECT_NE(std::string(p.to_string()).find("data=33323130"), std::string::npos) << p.to_string();
}

TEST(Ping, ReplyMatching) {
    zk::net::fill_ping_payload();
    zk::net::ping_packet sent;
    sent.id = 4312;
    std::memcpy(sent.data, zk::net::ping_payload(), zk::net::ping_payload_size);
    sent.prepare(5, 0);
    // Builds the answer a correct host would give: an echo reply, type 0, that repeats code, id,
    // sequence and data. Each case then spoils one field of it, so the result can be traced to
    // that field.
    auto reply_of = [&](const zk::net::ping_packet& s) {
        zk::net::recv_ping_packet r;
        r.type = 0;
        r.code = s.code;
        r.id = s.id;
        r.seq = s.seq;
        std::memcpy(r.data, s.data, sizeof r.data);
        return r;
    };
    using zk::net::ping_match;
    struct Case {
        const char* name;
        void (*spoil)(zk::net::recv_ping_packet&);
        ping_match want;
    } cases[] = {
        {"echo reply", [](zk::net::recv_ping_packet&) {}, ping_match::ok},
        {"own echo request", [](zk::net::recv_ping_packet& r) { r.type = 8; }, ping_match::wrong_type},
        {"type 69", [](zk::net::recv_ping_packet& r) { r.type = 69; }, ping_match::ok},
        {"other code", [](zk::net::recv_ping_packet& r) { r.code = 1; }, ping_match::wrong_code},
        {"other process", [](zk::net::recv_ping_packet& r) { r.id ^= 1; }, ping_match::wrong_id},
        {"other sequence", [](zk::net::recv_ping_packet& r) { r.seq = 6; }, ping_match::wrong_seq},
        {"other data", [](zk::net::recv_ping_packet& r) { r.data[47] = 1; }, ping_match::wrong_data},
    };
    for (const auto& c : cases) {
        auto r = reply_of(sent);
        c.spoil(r);
        EXPECT_EQ(r.check(sent), c.want) << c.name;
        // check() gives the reason and compare() only yes or no. They must agree for every case.
        // The data case changes the last byte, index 47, so the whole payload has to be compared.
        EXPECT_EQ(r.compare(sent), c.want == ping_match::ok) << c.name;
    }
    // the message of a wrong type names both accepted types
    zk::test::log_capture cap;
    ASSERT_TRUE(cap.ready());
    auto r = reply_of(sent);
    r.type = 8;
    EXPECT_FALSE(r.compare(sent));
    EXPECT_TRUE(cap.contains("Ping: wrong icmp type = 8 (right types = 0 or 69)")) << cap.text();
}

// Raw sockets usually need extra rights. The probe lets the ping test be skipped where they are
// missing instead of failing. Any error counts as not available.
bool raw_icmp_available() {
    int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(Ping, LoopbackAnswers) {
    if (!raw_icmp_available()) GTEST_SKIP() << "raw ICMP socket not permitted";
    network_manager net;
    ASSERT_TRUE(net.init());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(net.ping("127.0.0.1", false, 3, 1));
    EXPECT_TRUE(net.ping("127.0.0.1", true, 0, 1));       // nothing sent
    // Sequence numbers have 16 bits, so 65536 packets cannot be told apart. The call gives up
    // before sending, which also keeps the time limit below reachable.
    EXPECT_FALSE(net.ping("127.0.0.1", true, 65536, 1));  // 16-bit counter: nothing sent, count not met
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

// Sends through a real loopback socket and checks the exact bytes: priority, header with thread
// name and process id, and the cutting of long messages into several datagrams.
TEST(SyslogSender, DatagramsAreFramedAndCut) {
    network_manager net;
    ASSERT_TRUE(net.init());
    udp_listener l;
    ASSERT_NE(l.port, 0);
    zk::logs::udp_syslog_sender sender(&net, [] { return std::string("worker"); });
    ASSERT_TRUE(sender.init("127.0.0.1", l.port));
    ASSERT_TRUE(sender.is_open());

    char pid[16];
    // The process id is padded to five places, so 42 becomes "   42". The expected header has to
    // do the same to match.
    std::snprintf(pid, sizeof pid, "%5d", static_cast<int>(getpid()));
    const std::string head = std::string("[zelsolver^worker][pid:") + pid + "]_";

    ASSERT_TRUE(sender.send(zk::logs::level_type::info, "started.", 8));
    // In syslog the priority is facility times 8 plus severity: 1 * 8 + 6 = 14 for a user-level
    // info message. The errors below come out as 8 + 3 = 11.
    EXPECT_EQ(l.receive_all(), (std::vector<std::string>{"<14>" + head + "started."}));

    // Message lengths (header included) and the pieces they must give.
    struct Case {
        std::size_t message_length;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {895, {895}},
        {896, {895, 1}},
        {1790, {895, 895}},
        {5000, {895, 895, 252}},  // cut at 2042 first
    };
    for (const auto& c : cases) {
        std::string text;
        // The header counts towards the message length, so the text is filled only until both
        // together reach it. Its length thus depends on the header.
        for (std::size_t i = 0; text.size() + head.size() < c.message_length; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        ASSERT_TRUE(sender.send(zk::logs::level_type::error, text.c_str(), text.size()));
        auto got = l.receive_all();
        ASSERT_EQ(got.size(), c.pieces.size()) << c.message_length;
        std::string joined;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // With start position 0, rfind matches at the beginning only. Every piece needs its
            // own priority, as each datagram is a message of its own to the receiver.
            ASSERT_EQ(got[i].rfind("<11>", 0), 0u);
            // The four characters "<11>" are not part of the 895, so a full datagram is 899 bytes
            // long.
            EXPECT_EQ(got[i].size() - 4, c.pieces[i]) << c.message_length << " piece " << i;
            joined += got[i].substr(4);
        }
        // For the shorter messages substr returns the whole text. For 5000 it keeps 2042 = 895 +
        // 895 + 252 bytes, and the rest is lost.
        EXPECT_EQ(joined, (head + text).substr(0, 2042));
    }

    // The length decides, not the pointer: with 0 the "x" is not sent and the call says false.
    EXPECT_FALSE(sender.send(zk::logs::level_type::info, "x", 0));
    EXPECT_TRUE(l.receive_all(100ms).empty());
    sender.close();
    EXPECT_FALSE(sender.is_open());
    EXPECT_FALSE(sender.send(zk::logs::level_type::info, "late", 4));
}

// The log manager hands out the sender's open flag and a copy of its socket record.
TEST(SyslogSender, LogManagerGivesTheSocketRecord) {
    // Declared before `log`, so it is destroyed later. The sender that `log` holds keeps a pointer
    // to this manager.
    network_manager net;
    ASSERT_TRUE(net.init());
    zk::logs::log_manager log;
    socket_info record;
    // A marker that tells two failures apart. With no sender the record is left alone, while a
    // sender that is not open still has its record copied, with no socket in it.
    record.host = "untouched";
    EXPECT_FALSE(log.get_syslog_socket(&record));  // no sender
    EXPECT_EQ(record.host, "untouched");
    log.set_syslog_sender(std::make_shared<zk::logs::udp_syslog_sender>(&net));
    EXPECT_FALSE(log.get_syslog_socket(&record));  // not open yet
    EXPECT_EQ(record.socket, zk::net::invalid_socket);
    // Port -1 asks for the default, which the checks below expect to be 514.
    ASSERT_TRUE(log.init_syslog("127.0.0.1", -1));
    // Null is allowed for callers that want only the open flag.
    EXPECT_TRUE(log.get_syslog_socket(nullptr));
    ASSERT_TRUE(log.get_syslog_socket(&record));
    EXPECT_EQ(record.host, "127.0.0.1");
    EXPECT_EQ(record.port, 514);
    EXPECT_EQ(record.desc.type, SOCK_DGRAM);
    EXPECT_EQ(record.desc.protocol, IPPROTO_UDP);
    EXPECT_NE(record.socket, zk::net::invalid_socket);
    EXPECT_NE(fcntl(static_cast<int>(record.socket), F_GETFD), -1);  // a live descriptor
    EXPECT_EQ(record.ip.to_string(), std::string("127.0.0.1"));
    log.close_syslog();
    // Closing keeps the sender in place, so the record is still written and now shows no socket.
    EXPECT_FALSE(log.get_syslog_socket(&record));
    EXPECT_EQ(record.socket, zk::net::invalid_socket);
}

TEST(SyslogSender, InitPortsAndFailures) {
    network_manager net;
    ASSERT_TRUE(net.init());
    zk::logs::udp_syslog_sender sender(&net);
    EXPECT_FALSE(sender.init("", 600));
    EXPECT_FALSE(sender.is_open());
    // Pairs of the port given and the port used. 0 and below mean 514, while 1 and 65534 are taken
    // as they are. Each round calls init on the same sender again, so a new init has to replace
    // the earlier socket.
    const std::pair<int, int> ports[] = {{0, 514}, {-1, 514}, {1, 1}, {65534, 65534}};
    for (auto [in, want] : ports) {
        ASSERT_TRUE(sender.init("127.0.0.1", in)) << in;
        EXPECT_EQ(sender.get_socket().port, want);
    }
    EXPECT_FALSE(sender.init("127.0.0.1", 70000));
    EXPECT_TRUE(sender.is_open());  // a refused port changes nothing

    // A failed open closes the earlier socket and leaves the sender closed.
    const int old_fd = static_cast<int>(sender.get_socket().socket);
    // Makes the next open fail although host and port are acceptable. The failure then comes from
    // opening the socket and not from checking the arguments.
    net.deinit();
    EXPECT_FALSE(sender.init("127.0.0.1", 600));
    EXPECT_FALSE(sender.is_open());
    EXPECT_EQ(fcntl(old_fd, F_GETFD), -1);
    EXPECT_FALSE(sender.send(zk::logs::level_type::info, "x", 1));

    zk::logs::udp_syslog_sender orphan;  // no network manager
    EXPECT_FALSE(orphan.init("127.0.0.1", 600));
    EXPECT_FALSE(orphan.is_open());
}

TEST(NetworkManager, Messages) {
    zk::test::log_capture cap;
    ASSERT_TRUE(cap.ready());
    network_manager net;
    socket_info s("127.0.0.1", 9, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The results of these calls are tested elsewhere. Here only the text matters, and the failed
    // open leaves `s` without a socket for the steps that follow.
    net.open_socket(s);
    EXPECT_TRUE(cap.contains("Network service is not initialized"));
    net.send_data(s, std::string("x"));
    EXPECT_TRUE(cap.contains("Network service is not initialized (send_data)"));
    ASSERT_TRUE(net.init());
    cap.clear();
    // The same send now fails for another reason: the manager is ready, but `s` was never opened.
    // The message has to print the whole record.
    net.send_data(s, std::string("x"));
    EXPECT_TRUE(cap.contains(std::string("Sending: socket data is invalid: ") + s.to_string()));

    // A name the resolver refuses without asking any server.
    EXPECT_FALSE(net.ping("bad host!", true, 1, 1));
    EXPECT_TRUE(cap.contains("Network manager failed to get address by host: bad host!"));
    cap.clear();
    zk::logs::udp_syslog_sender sender(&net);
    EXPECT_FALSE(sender.init("bad host!", 514));
    EXPECT_FALSE(sender.is_open());
    // One failed init leaves three messages, from the resolver call, the network manager and the
    // sender. The first carries the resolver's error code, here EAI_NONAME.
    EXPECT_TRUE(cap.contains("Network: get_addr_info returns error: " + std::to_string(EAI_NONAME)));
    EXPECT_TRUE(cap.contains("Network manager failed to get address by host: bad host!"));
    EXPECT_TRUE(cap.contains("Syslog sender cannot open socket."));
    sender.init("", 514);
    EXPECT_TRUE(cap.contains("Syslog sender cannot be initialized: host empty."));
    net.deinit();
    // With the manager shut down the host is not even looked up, so the printed record shows host
    // and port but no address and no socket.
    sender.init("127.0.0.1", 514);
    EXPECT_TRUE(cap.contains("Syslog sender cannot open socket.  Socket_data: { host='127.0.0.1', port=514, "
                             "desc{family=2(inet_v4), type=2(datagram), protocol=17(UDP)}, ip=[none], socket=-1 }"));
}

}  // namespace
