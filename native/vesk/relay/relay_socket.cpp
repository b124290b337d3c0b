// WebSocket client connections over Boost.Beast on one Asio I/O thread;
// TLS through OpenSSL with the system's trust store and host name checks.
#include "relay_socket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <thread>

namespace vesk::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Net::Impl {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::thread thread;
    bool stopped = false;

    Impl() {
        tlsClientContext(tls.native_handle());
        thread = std::thread([this] { io.run(); });
    }
};

namespace {

class AsioTimer : public Timer, public std::enable_shared_from_this<AsioTimer> {
public:
    explicit AsioTimer(asio::io_context& io) : timer_(io) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fn) {
        timer_.expires_after(delay);
        timer_.async_wait([self = shared_from_this(), fn = std::move(fn)](const beast::error_code& ec) {
            if (!ec && !self->cancelled_) fn();
        });
    }
    void cancel() override {
        asio::post(timer_.get_executor(), [self = shared_from_this()] {
            self->cancelled_ = true;
            self->timer_.cancel();
        });
    }

private:
    asio::steady_timer timer_;
    bool cancelled_ = false;
};

template <class Stream>
class Connection : public Socket, public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <class... Args>
    Connection(asio::io_context& io, RelayEndpoint endpoint, SocketHandlers handlers, SocketLimits limits,
               SocketRoute route, Args&&... streamArgs)
        : resolver_(io),
          ws_(std::forward<Args>(streamArgs)...),
          endpoint_(std::move(endpoint)),
          handlers_(std::move(handlers)),
          limits_(limits),
          route_(std::move(route)) {}

    void start() {
        if (route_.socksPort > 0) return connectSocks();
        resolver_.async_resolve(endpoint_.host, endpoint_.port,
                                [self = this->shared_from_this()](const beast::error_code& ec,
                                                                  tcp::resolver::results_type results) {
                                    if (ec) return self->fail("resolve: " + ec.message());
                                    self->connect(results);
                                });
    }

    void send(std::string text) override {
        asio::post(ws_.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
            if (self->done_ || !self->open_) return;
            self->queue_.push_back(std::move(text));
            if (self->queue_.size() == 1) self->writeNext();
        });
    }

    void close() override {
        asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
            if (self->done_) return;
            self->done_ = true;
            if (self->open_ && self->queue_.empty()) {
                // The stream's own handshake time-out bounds the closing
                // handshake; the TCP layer's timer must not be set while a
                // read is underway.
                self->ws_.async_close(websocket::close_code::normal, [self](const beast::error_code&) {
                    beast::get_lowest_layer(self->ws_).close();
                });
            } else if (self->open_) {
                // A write is stuck behind a relay that does not read: a
                // closing handshake would wait behind it, so the connection
                // is cut.
                beast::get_lowest_layer(self->ws_).close();
            } else {
                self->resolver_.cancel();
                beast::get_lowest_layer(self->ws_).close();
            }
        });
    }

private:
    void connect(const tcp::resolver::results_type& results) {
        beast::get_lowest_layer(ws_).expires_after(limits_.connect);
        beast::get_lowest_layer(ws_).async_connect(
            results, [self = this->shared_from_this()](const beast::error_code& ec, const tcp::endpoint&) {
                if (ec) return self->fail("connect: " + ec.message());
                self->secure();
            });
    }

    void secure();

    // Through tor: the relay's name goes to tor unresolved (SOCKS5 with a
    // domain name), so no name lookup leaves the machine either. User name
    // and password carry the isolation text.
    void connectSocks() {
        tcp::endpoint proxy(asio::ip::address_v4::loopback(), static_cast<unsigned short>(route_.socksPort));
        beast::get_lowest_layer(ws_).expires_after(limits_.connect);
        beast::get_lowest_layer(ws_).async_connect(proxy, [self = this->shared_from_this()](const beast::error_code& ec) {
            if (ec) return self->fail("tor: " + ec.message());
            self->socksStep(0);
        });
    }

    void socksStep(int stage) {
        auto self = this->shared_from_this();
        std::string user = route_.isolation.substr(0, 255);
        if (user.empty()) user = "-";
        socksOut_.clear();
        std::size_t want = 2;
        if (stage == 0) {
            socksOut_ = {5, 1, 2};
        } else if (stage == 1) {
            socksOut_ = {1, static_cast<char>(user.size())};
            socksOut_ += user;
            socksOut_ += {1, '0'};
        } else if (stage == 2) {
            const std::string& host = endpoint_.host;
            if (host.size() > 255) return fail("tor: host name too long");
            int port = std::atoi(endpoint_.port.c_str());
            socksOut_ = {5, 1, 0, 3, static_cast<char>(host.size())};
            socksOut_ += host;
            socksOut_.push_back(static_cast<char>((port >> 8) & 0xFF));
            socksOut_.push_back(static_cast<char>(port & 0xFF));
            want = 10;  // the reply with an IPv4 bound address, as tor gives it
        }
        socksIn_.assign(want, '\0');
        asio::async_write(beast::get_lowest_layer(ws_), asio::buffer(socksOut_),
                          [self, stage](const beast::error_code& ec, std::size_t) {
                              if (ec) return self->fail("tor: " + ec.message());
                              asio::async_read(beast::get_lowest_layer(self->ws_), asio::buffer(self->socksIn_),
                                               [self, stage](const beast::error_code& ec, std::size_t) {
                                                   if (ec) return self->fail("tor: " + ec.message());
                                                   self->socksAnswer(stage);
                                               });
                          });
    }

    void socksAnswer(int stage) {
        auto byte = [this](std::size_t i) { return static_cast<unsigned char>(socksIn_[i]); };
        if (stage == 0 && (byte(0) != 5 || byte(1) != 2)) return fail("tor: SOCKS refused the login");
        if (stage == 1 && byte(1) != 0) return fail("tor: SOCKS refused the login");
        if (stage == 2) {
            if (byte(0) != 5 || byte(1) != 0) return fail("tor: relay unreachable (" + std::to_string(byte(1)) + ")");
            if (done_) return;
            return secure();
        }
        socksStep(stage + 1);
    }

    void handshake() {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = limits_.connect;
        timeout.idle_timeout = limits_.idle;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(limits_.maxMessage);
        bool defaultPort = endpoint_.port == (endpoint_.tls ? "443" : "80");
        std::string host = endpoint_.host.find(':') != std::string::npos ? "[" + endpoint_.host + "]" : endpoint_.host;
        if (!defaultPort) host += ":" + endpoint_.port;
        ws_.async_handshake(host, endpoint_.target, [self = this->shared_from_this()](const beast::error_code& ec) {
            if (ec) return self->fail("handshake: " + ec.message());
            if (self->done_) return;
            self->open_ = true;
            if (self->handlers_.opened) self->handlers_.opened();
            self->readNext();
        });
    }

    void readNext() {
        buffer_.clear();
        ws_.async_read(buffer_, [self = this->shared_from_this()](const beast::error_code& ec, std::size_t) {
            if (ec == websocket::error::message_too_big) return self->fail("message too big");
            if (ec) return self->fail(ec == websocket::error::closed ? "closed by relay" : "read: " + ec.message());
            if (self->done_) return;
            if (self->handlers_.message)
                self->handlers_.message(beast::buffers_to_string(self->buffer_.data()), !self->ws_.got_text());
            self->readNext();
        });
    }

    void writeNext() {
        ws_.text(true);
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = this->shared_from_this()](const beast::error_code& ec, std::size_t) {
                            if (ec) return self->fail("write: " + ec.message());
                            if (!self->queue_.empty()) self->queue_.pop_front();
                            if (!self->queue_.empty() && !self->done_) self->writeNext();
                        });
    }

    void fail(const std::string& why) {
        if (done_) return;
        done_ = true;
        open_ = false;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (handlers_.closed) handlers_.closed(why);
    }

    tcp::resolver resolver_;
    websocket::stream<Stream> ws_;
    RelayEndpoint endpoint_;
    SocketHandlers handlers_;
    SocketLimits limits_;
    SocketRoute route_;
    std::string socksOut_, socksIn_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool open_ = false;
    bool done_ = false;
};

template <>
void Connection<beast::tcp_stream>::secure() {
    handshake();
}

template <>
void Connection<beast::ssl_stream<beast::tcp_stream>>::secure() {
    auto& tls = ws_.next_layer();
    if (!tlsClientName(tls.native_handle(), endpoint_.host)) return fail("tls: server name refused");
    beast::get_lowest_layer(ws_).expires_after(limits_.connect);
    tls.async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](const beast::error_code& ec) {
        if (ec) return self->fail("tls: " + ec.message());
        self->handshake();
    });
}

}  // namespace

void tlsClientContext(ssl_ctx_st* context) {
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
}

bool tlsClientName(ssl_st* stream, const std::string& host) {
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    if (!ec) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(stream), host.c_str()) == 1;
    SSL_set_hostflags(stream, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set_tlsext_host_name(stream, host.c_str()) == 1 && SSL_set1_host(stream, host.c_str()) == 1;
}

Net::Net() : impl_(std::make_unique<Impl>()) {}

Net::~Net() { stop(); }

void Net::stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->work.reset();
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void Net::post(std::function<void()> fn) { asio::post(impl_->io, std::move(fn)); }

std::shared_ptr<Timer> Net::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto timer = std::make_shared<AsioTimer>(impl_->io);
    asio::post(impl_->io, [timer, delay, fn = std::move(fn)]() mutable { timer->start(delay, std::move(fn)); });
    return timer;
}

std::shared_ptr<Socket> Net::open(const RelayEndpoint& endpoint, SocketHandlers handlers, SocketLimits limits,
                                 SocketRoute route) {
    if (endpoint.tls) {
        auto connection = std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(
            impl_->io, endpoint, std::move(handlers), limits, std::move(route), impl_->io, impl_->tls);
        asio::post(impl_->io, [connection] { connection->start(); });
        return connection;
    }
    auto connection = std::make_shared<Connection<beast::tcp_stream>>(impl_->io, endpoint, std::move(handlers),
                                                                      limits, std::move(route), impl_->io);
    asio::post(impl_->io, [connection] { connection->start(); });
    return connection;
}

}  // namespace vesk::relay
