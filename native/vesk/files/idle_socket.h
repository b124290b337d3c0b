// A TCP socket whose blocking reads and writes give up after a quiet spell.
// Asio's blocking calls wait without end on a peer that stays silent: a
// receive time-out set on the socket only makes them poll again with no
// limit. Every read and write here first waits for the socket to be ready,
// at most `idle`, and fails with `timed_out` when it is not. A socket shut
// down from another thread (a cancel) wakes the wait at once.
#pragma once

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <utility>  // before Asio, which needs std::exchange
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

namespace vesk::files {

class IdleSocket {
 public:
  using socket_type = boost::asio::ip::tcp::socket;
  using executor_type = socket_type::executor_type;
  using lowest_layer_type = socket_type::lowest_layer_type;

  IdleSocket(socket_type& socket, std::chrono::milliseconds idle) : socket_(&socket), idle_(idle) {}

  executor_type get_executor() { return socket_->get_executor(); }
  lowest_layer_type& lowest_layer() { return socket_->lowest_layer(); }
  const lowest_layer_type& lowest_layer() const { return socket_->lowest_layer(); }

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    if (boost::asio::buffer_size(buffers) > 0 && !ready(POLLIN, ec)) return 0;
    return socket_->read_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
    if (boost::asio::buffer_size(buffers) > 0 && !ready(POLLOUT, ec)) return 0;
    return socket_->write_some(buffers, ec);
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    boost::system::error_code ec;
    const std::size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  // True when the socket can go on (or has failed, which the call then
  // reports); false with `ec` set after `idle` of silence.
  bool ready(short events, boost::system::error_code& ec) {
    pollfd watched{socket_->native_handle(), events, 0};
    for (;;) {
      const int n = ::poll(&watched, 1, static_cast<int>(idle_.count()));
      if (n > 0) return true;
      if (n == 0) {
        ec = boost::asio::error::timed_out;
        return false;
      }
      if (errno != EINTR) {
        ec = boost::system::error_code(errno, boost::system::system_category());
        return false;
      }
    }
  }

  socket_type* socket_;
  std::chrono::milliseconds idle_;
};

}  // namespace vesk::files
