// libFuzzer target over the SMTP client's reading of server replies: a server on 127.0.0.1 answers each
// turn of the client with the lines of the input (a line is one reply line; a line whose fourth
// character is not '-' ends a reply, and the server then waits for the client's next command, or for the
// end of the message after DATA), and hangs up when the lines run out. A first line "#auth" makes the
// client authenticate. Whatever the server says, the client must come back within its time-outs without
// a crash; a failure must carry a reason of one line (it is printed and shown as one), and a success is
// only possible when the server was given the whole message.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "logging/SmtpClient.h"

namespace {

int listener = -1;
int port = 0;

// Reads what the client sends until its turn is over: one command line, or the whole message after
// DATA. False when the client hangs up or says nothing for a while.
bool ReadTurn(int fd, bool message, QByteArray& received) {
    received.clear();
    for (;;) {
        const bool done = message ? received.endsWith("\r\n.\r\n") : received.contains('\n');
        if (done)
            return true;
        if (received.size() > (1 << 20))
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        received.append(buffer, static_cast<qsizetype>(n));
    }
}

// Serves one connection from the script; true when the client sent a whole message.
bool Serve(int fd, const QList<QByteArray>& lines) {
    bool expectMessage = false;
    bool gotMessage = false;
    QByteArray received;
    QByteArray reply;
    for (const QByteArray& line : lines) {
        // A reply goes out in one piece: line by line, each small write would wait for the
        // acknowledgement of the one before.
        reply += line + "\r\n";
        if (line.size() >= 4 && line[3] == '-')
            continue;
        const qsizetype sent = ::send(fd, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
        if (sent != reply.size())
            break;
        reply.clear();
        if (!ReadTurn(fd, expectMessage, received))
            break;
        if (expectMessage) {
            gotMessage = true;
            expectMessage = false;
        } else {
            expectMessage = received.trimmed().toUpper() == "DATA";
        }
    }
    if (!reply.isEmpty())
        ::send(fd, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return gotMessage;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitCurlOnce();
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    port = ntohs(address.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    TSmtpServer server{QStringLiteral("127.0.0.1"), port, false, QStringLiteral("ann"),
                       QStringLiteral("secret")};
    if (!lines.isEmpty() && lines.front() == "#auth") {
        server.Authenticate = true;
        lines.removeFirst();
    }

    bool gotMessage = false;
    std::thread serving([&] {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            return;
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            gotMessage = Serve(fd, lines);
        }
    });
    TSmtpOptions options;
    options.ConnectTimeoutMs = 2000;
    options.TotalTimeoutMs = 4000;
    options.ImplicitTlsPort = 1;  // this server speaks plain SMTP
    const TMailMessage message{QStringLiteral("Tarnovex <tarnovex@example.org>"),
                               QStringLiteral("ann@example.org, \"Bob, B.\" <bob@example.org>"),
                               QStringLiteral("Backup"), QStringLiteral("first line\n.second line\n")};
    const TSmtpResult result = SendSmtpMessage(server, message, options);
    serving.join();

    if (result.Success
            ? !result.ErrorText.isEmpty() || !gotMessage
            : result.ErrorText.trimmed().isEmpty() || result.ErrorText.contains(QLatin1Char('\n')) ||
                  result.ErrorText.contains(QLatin1Char('\r')))
        std::abort();
    return 0;
}
