// The misbehaving relay of the fault tests, on blocking Beast sockets in a
// thread of its own.
#include "fault_relay.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace vesk::relay::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

struct FaultRelay::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::vector<FaultStep> steps;
    std::atomic<bool> stopping{false};
};

namespace {

class Connection : public FaultConnection {
public:
    explicit Connection(tcp::socket socket) : ws_(std::move(socket)) {}
    bool accept() {
        beast::error_code ec;
        ws_.accept(ec);
        return !ec;
    }
    void sendText(const std::string& text) override {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(asio::buffer(text), ec);
    }
    void sendHalfFrameAndClose() override {
        // FIN + text, 16-bit length 1000, then only 10 payload bytes.
        const unsigned char head[] = {0x81, 126, 0x03, 0xE8, '[', '"', 'E', 'V', 'E', 'N', 'T', '"', ',', '"'};
        beast::error_code ec;
        asio::write(ws_.next_layer(), asio::buffer(head, sizeof head), ec);
        ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
        ws_.next_layer().close(ec);
    }
    std::string readText() override {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) return "";
        return beast::buffers_to_string(buffer.data());
    }
    void hangUntilClosed() override {
        while (!readText().empty()) {
        }
    }

private:
    beast::websocket::stream<tcp::socket> ws_;
};

void boundReads(tcp::socket& socket) {
    timeval limit{20, 0};  // no step outlives a client that vanished by more than this
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

}  // namespace

FaultRelay::FaultRelay(std::vector<FaultStep> steps) : impl_(std::make_unique<Impl>()) {
    impl_->steps = std::move(steps);
    port_ = impl_->acceptor.local_endpoint().port();
    thread_ = std::thread([this] {
        while (!impl_->stopping) {
            beast::error_code ec;
            tcp::socket socket(impl_->io);
            impl_->acceptor.accept(socket, ec);
            if (ec || impl_->stopping) break;
            boundReads(socket);
            int index = connections_++;
            FaultStep step = index < static_cast<int>(impl_->steps.size())
                                 ? impl_->steps[index]
                                 : FaultStep{true, [](FaultConnection& c) { c.hangUntilClosed(); }};
            if (!step.handshake) {
                char sink[4096];
                while (socket.read_some(asio::buffer(sink), ec) > 0 && !ec) {
                }
                continue;
            }
            Connection connection(std::move(socket));
            if (connection.accept() && step.run) step.run(connection);
        }
    });
}

FaultRelay::~FaultRelay() {
    impl_->stopping = true;
    beast::error_code ec;
    tcp::socket wake(impl_->io);
    wake.connect(impl_->acceptor.local_endpoint(), ec);
    thread_.join();
}

}  // namespace vesk::relay::test
