// The one file that includes the HTTP library: Boost.Beast on Boost.Asio,
// run on one thread of the server's own. Every wait on a client (its request,
// a response it reads slowly, a frame it waits for) is an asynchronous
// operation with a deadline, so a client that stalls holds no thread.

#include "live/server.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "platform/listening.h"
#include "platform/random.h"
#include "platform/system.h"

namespace live {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

static_assert(std::endian::native == std::endian::little, "frames are sent little-endian");

constexpr auto kTick = std::chrono::milliseconds(10);  // how often the slot is looked at
constexpr auto kRequestTimeout = std::chrono::seconds(kRequestTimeoutSeconds);
constexpr auto kPollTimeout = std::chrono::seconds(kPollSeconds);
constexpr auto kClosingGrace = std::chrono::seconds(1);     // for the last answers once ended
constexpr auto kRefusedLogEvery = std::chrono::seconds(1);  // at most one line about refusals
constexpr std::size_t kTokenBytes = 16;

// What a refused page says. It names neither the token nor what was sent.
constexpr std::string_view kForbiddenText =
    "403 Forbidden: this address needs the token thermal-record printed. Open the whole address\n"
    "from its 'live' line (http://HOST:PORT/?token=...), as printed.\n";

// A frame as sent: eight little-endian doubles (the frame's sequence number,
// its index, its time in ms, the frames recorded, skipped and empty, 1 once
// the stream ended, the wall clock's ms when the recorder read it), then its
// samples as the recording holds them, or corrected (doubles).
constexpr std::size_t kHeaderValues = 8;
using Payload = std::shared_ptr<const std::string>;

// `samples`: the frame's `sampleBytes` as sent.
Payload payloadOf(const SlotFrame& frame, const void* samples, std::size_t sampleBytes) {
  auto bytes = std::make_shared<std::string>(kHeaderValues * 8 + sampleBytes, '\0');
  const FrameFacts& f = frame.facts;
  const double header[kHeaderValues] = {static_cast<double>(frame.sequence),
                                        static_cast<double>(f.index),
                                        f.ms,
                                        static_cast<double>(f.recorded),
                                        static_cast<double>(f.skipped),
                                        static_cast<double>(f.empty),
                                        0,
                                        f.wallMs};
  std::memcpy(bytes->data(), header, sizeof header);
  std::memcpy(bytes->data() + sizeof header, samples, sampleBytes);
  return bytes;
}

Payload endedPayloadOf(const Payload& last) {
  auto bytes = std::make_shared<std::string>(*last);
  const double ended = 1;
  std::memcpy(bytes->data() + 6 * 8, &ended, 8);
  return bytes;
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of `key` in a target's query, if there.
std::optional<std::string_view> queryValue(std::string_view target, std::string_view key) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == key) {
      return pair.substr(equals + 1);
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return std::nullopt;
}

// Compared in a time that tells nothing of where they differ.
bool sameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return differ == 0;
}

// HOST:PORT split at its last colon, IPv6's brackets taken off.
std::optional<std::pair<std::string, std::string>> splitHostPort(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // IPv6 without its brackets
  }
  return std::pair{std::string(host), std::string(text.substr(colon + 1))};
}

std::optional<asio::ip::address> addressOf(const std::string& host) {
  beast::error_code ec;
  const auto address =
      asio::ip::make_address(lowercase(host) == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return std::nullopt;
  return address;
}

// The address as a URL or a Host header writes it.
std::string hostText(const asio::ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

class Listener;

// One connection: requests read one at a time, each answered before the next
// is read. A session refusing the connection answers its one request 503.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Listener& server, bool refusing);
  ~Session();
  void start() { readRequest(); }
  // A newer frame came, or the stream ended: a poll waiting for it is answered.
  void wake();

 private:
  enum class Next { nothing, read, close };

  void readRequest();
  void onRequest(beast::error_code ec);
  void route(const http::request<http::empty_body>& request, bool withBody);
  void answerPoll();
  // While a poll waits, a read watches the connection, so that a client that
  // closes it frees its place at once rather than when the poll's time is up.
  void watch();
  void onWatch(beast::error_code ec, std::size_t bytes);
  void stopWatching();
  // Reads the next request or closes, once the watch has returned.
  void then(Next next);
  void answer(http::status status, std::string body = {}, const char* type = nullptr);
  // The same for a body shared with other answers (the page, the newest
  // frame): sent from where it is, not copied.
  void answer(http::status status, Payload body, const char* type);
  void close();
  void drain();

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{kMostRequestBytes};
  std::optional<http::request_parser<http::empty_body>> parser_;
  Listener& server_;
  const bool refusing_;
  bool keepAlive_ = false;
  unsigned version_ = 11;
  bool waiting_ = false;  // for a frame after after_
  bool watching_ = false;
  Next next_ = Next::nothing;  // what to do when the watch returns
  std::uint64_t after_ = 0;
  asio::steady_timer pollTimer_;
  beast::flat_buffer drain_;
};

class Listener final : public Server {
 public:
  Listener(FrameSlot& slot, std::string page, Sent sent)
      : slot_(slot),
        page_(std::make_shared<const std::string>(std::move(page))),
        sent_(std::move(sent)),
        corrected_(sent_.correction ? sent_.correction->pixels() : 0) {}

  ~Listener() override {
    if (thread_.joinable()) end();
  }

  Result<> listen(const ListenAddress& at) {
    const std::optional<asio::ip::address> address = addressOf(at.host);
    if (!address) return Error{"--listen: '" + at.host + "' is not an IP address"};
    const tcp::endpoint wanted(*address, static_cast<unsigned short>(at.port));
    const std::string named = hostText(*address) + ":" + std::to_string(at.port);
    beast::error_code ec;
    acceptor_.open(wanted.protocol(), ec);
    if (!ec && kReuseListeningAddress) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(wanted, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return Error{"cannot listen on " + named + ": " + ec.message()};
    const tcp::endpoint local = acceptor_.local_endpoint(ec);
    if (ec) return Error{"cannot listen on " + named + ": " + ec.message()};
    port_ = std::to_string(local.port());
    loopback_ = address->is_loopback();
    unspecified_ = address->is_unspecified();
    hosts_.push_back(hostText(*address) + ":" + port_);
    if (loopback_) hosts_.push_back("localhost:" + port_);

    unsigned char random[kTokenBytes];
    if (const int error = systemRandomBytes(random, sizeof random); error != 0) {
      return Error{"cannot read the system's random generator: " +
                   std::string(std::strerror(error))};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const unsigned char byte : random) {
      token_ += kDigits[byte >> 4];
      token_ += kDigits[byte & 15];
    }
    url_ = "http://" + hostText(*address) + ":" + port_ + "/?token=" + token_;
    return {};
  }

  void run() {
    accept();
    thread_ = std::thread([this] {
      // A failure in one client's handler drops that client, never the
      // recording.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (...) {
        }
      }
    });
  }

  std::string url() const override { return url_; }
  bool loopback() const override { return loopback_; }

  void end() override {
    if (!thread_.joinable()) return;
    asio::post(io_, [this] { finish(); });
    thread_.join();
    joined_ = true;
  }

  // What sessions ask of the server, on its thread.
  bool hostAllowed(std::string_view host) const {
    const std::string given = lowercase(host);
    if (std::find(hosts_.begin(), hosts_.end(), given) != hosts_.end()) return true;
    // Listening on every address: any address of this machine by number (a
    // name could be one a foreign site rebinds).
    if (!unspecified_) return false;
    const auto parts = splitHostPort(given);
    return parts && parts->second == port_ && parts->first != "localhost" &&
           addressOf(parts->first);
  }
  bool tokenGiven(std::string_view target) const {
    const auto token = queryValue(target, "token");
    return token && sameSecret(*token, token_);
  }
  const Payload& page() const { return page_; }
  const Payload& latest() const { return latest_; }
  std::uint64_t latestSequence() const { return latestSequence_; }
  bool ended() const { return ended_; }
  std::string status() const {
    const FrameFacts& f = latestFacts_;
    return "{\"ended\":" + std::string(ended_ ? "true" : "false") +
           ",\"sequence\":" + std::to_string(latestSequence_) +
           ",\"index\":" + std::to_string(f.index) + ",\"recorded\":" + std::to_string(f.recorded) +
           ",\"skipped\":" + std::to_string(f.skipped) + ",\"empty\":" + std::to_string(f.empty) +
           "}";
  }
  void wait(const std::shared_ptr<Session>& session) { waiting_.push_back(session); }
  // A request refused 403 is counted, and told on standard error at most once
  // a kRefusedLogEvery with the count since the last line: a page that asks
  // in a loop cannot flood the recorder's output.
  void refused() {
    ++refused_;
    if (refusedLogDue_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!refusedLogged_ || now - *refusedLogged_ >= kRefusedLogEvery) return logRefused();
    refusedLogDue_ = true;
    refusedLog_.expires_at(*refusedLogged_ + kRefusedLogEvery);
    refusedLog_.async_wait([this](beast::error_code ec) {
      refusedLogDue_ = false;
      if (!ec) logRefused();
    });
  }
  // The slot is looked at only while there are clients: a server nobody
  // watches sleeps.
  void joined(bool refusing) {
    ++(refusing ? refusing_ : clients_);
    if (!refusing && !ticking_ && !ended_) tick();
  }
  void left(bool refusing) {
    --(refusing ? refusing_ : clients_);
    if (ended_ && !joined_ && clients_ == 0 && refusing_ == 0 && !refusedLogDue_) io_.stop();
  }

 private:
  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      if (!ec && !ended_) {
        // Past the bound, a connection is answered 503 while a few are; past
        // that too, it is closed unanswered.
        if (clients_ < kMostClients) {
          std::make_shared<Session>(std::move(socket), *this, false)->start();
        } else if (refusing_ < kMostClients) {
          std::make_shared<Session>(std::move(socket), *this, true)->start();
        }
      }
      accept();
    });
  }

  // Looks at the slot every kTick while there are clients.
  void tick() {
    takeNewest();
    ticking_ = true;
    tick_.expires_after(kTick);
    tick_.async_wait([this](beast::error_code ec) {
      ticking_ = false;
      if (!ec && !ended_ && clients_ > 0) tick();
    });
  }

  void takeNewest() {
    const SlotFrame* frame = slot_.take();
    if (frame == nullptr) return;
    if (sent_.correction) {
      // On the server's thread, into the one buffer it keeps for it: the
      // recorder's thread neither waits for it nor allocates.
      sent_.correction->apply(sent_.kind, frame->buffer.data(), corrected_.data());
      latest_ = payloadOf(*frame, corrected_.data(), corrected_.size() * sizeof(double));
    } else {
      latest_ = payloadOf(*frame, frame->buffer.data(), slot_.sampleBytes());
    }
    latestSequence_ = frame->sequence;
    latestFacts_ = frame->facts;
    wakeWaiting();
  }

  void wakeWaiting() {
    std::vector<std::weak_ptr<Session>> waiting;
    waiting.swap(waiting_);
    for (const auto& weak : waiting) {
      if (const auto session = weak.lock()) session->wake();
    }
  }

  void logRefused() {
    if (refused_ == 0) return;
    refusedLogged_ = std::chrono::steady_clock::now();
    // Off the recorder's progress line first, which redraws itself after.
    if (standardErrorIsTerminal()) std::fprintf(stderr, "\r%70s\r", "");
    std::fprintf(stderr,
                 "live     refused %llu request%s that lacked the token or this address's Host\n",
                 static_cast<unsigned long long>(refused_), refused_ == 1 ? "" : "s");
    std::fflush(stderr);
    refused_ = 0;
  }

  void finish() {
    takeNewest();
    ended_ = true;
    if (latest_) latest_ = endedPayloadOf(latest_);
    tick_.cancel();
    beast::error_code ignored;
    acceptor_.close(ignored);
    wakeWaiting();
    // A line about refusals still due is written before the end: its time
    // comes before the grace's.
    if (clients_ == 0 && refusing_ == 0 && !refusedLogDue_) {
      io_.stop();
      return;
    }
    closing_.expires_after(kClosingGrace);
    closing_.async_wait([this](beast::error_code) { io_.stop(); });
  }

  FrameSlot& slot_;
  const Payload page_;
  const Sent sent_;
  std::vector<double> corrected_;  // the newest frame corrected, with a table
  // Before the context: the sessions its destruction destroys count
  // themselves out of these.
  bool ended_ = false;
  bool joined_ = false;  // the thread has returned: nothing runs any more
  bool ticking_ = false;
  int clients_ = 0, refusing_ = 0;
  asio::io_context io_{1};
  tcp::acceptor acceptor_{io_};
  asio::steady_timer tick_{io_}, closing_{io_}, refusedLog_{io_};
  std::thread thread_;
  std::string token_, url_, port_;
  std::vector<std::string> hosts_;  // the Host values taken, lowercase
  bool loopback_ = false, unspecified_ = false;
  // The server thread's own.
  Payload latest_;
  std::uint64_t latestSequence_ = 0;
  FrameFacts latestFacts_;
  std::vector<std::weak_ptr<Session>> waiting_;
  std::uint64_t refused_ = 0;  // since the last line about them
  bool refusedLogDue_ = false;
  std::optional<std::chrono::steady_clock::time_point> refusedLogged_;
};

Session::Session(tcp::socket socket, Listener& server, bool refusing)
    : stream_(std::move(socket)),
      server_(server),
      refusing_(refusing),
      pollTimer_(stream_.get_executor()) {
  server_.joined(refusing_);
}

Session::~Session() {
  server_.left(refusing_);
}

void Session::readRequest() {
  parser_.emplace();
  parser_->header_limit(kMostRequestBytes);
  // A body's length is no reason to refuse the header: the body is not read.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  stream_.expires_after(kRequestTimeout);
  // The header alone: a body is never read, only refused.
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
}

void Session::onRequest(beast::error_code ec) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    keepAlive_ = false;
    answer(http::status::request_header_fields_too_large);
    return;
  }
  // A timeout, a closed connection, a request that is not HTTP: dropped.
  if (ec) return close();
  const http::request<http::empty_body>& request = parser_->get();
  version_ = request.version();
  // A body (a length, or chunks) is left unread: the connection ends with
  // the answer.
  const bool withBody = !parser_->is_done();
  keepAlive_ = request.keep_alive() && !server_.ended() && !withBody;
  if (refusing_) {
    keepAlive_ = false;
    return answer(http::status::service_unavailable,
                  "503 Service Unavailable: " + std::to_string(kMostClients) +
                      " clients are connected; try again.\n",
                  "text/plain; charset=utf-8");
  }
  route(request, withBody);
}

void Session::route(const http::request<http::empty_body>& request, bool withBody) {
  const std::string_view target = request.target();
  if (request.count(http::field::host) > 1) {
    keepAlive_ = false;
    return answer(http::status::bad_request, "400 Bad Request: more than one Host header.\n",
                  "text/plain; charset=utf-8");
  }
  if (!server_.hostAllowed(request[http::field::host]) || !server_.tokenGiven(target)) {
    keepAlive_ = false;
    server_.refused();
    return answer(http::status::forbidden, std::string(kForbiddenText),
                  "text/plain; charset=utf-8");
  }
  if (request.method() != http::verb::get) {
    return answer(http::status::method_not_allowed, "405 Method Not Allowed: only GET is served.\n",
                  "text/plain; charset=utf-8");
  }
  if (withBody) {
    return answer(http::status::bad_request, "400 Bad Request: a GET with a body.\n",
                  "text/plain; charset=utf-8");
  }
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/") return answer(http::status::ok, server_.page(), "text/html; charset=utf-8");
  if (path == "/status") return answer(http::status::ok, server_.status(), "application/json");
  if (path == "/frame") {
    const auto after = queryValue(target, "after");
    const auto number = after ? parseWhole(std::string(*after), 0, 1LL << 53) : std::nullopt;
    if (!number) return answer(http::status::bad_request);
    after_ = static_cast<std::uint64_t>(*number);
    waiting_ = true;
    if (server_.latestSequence() > after_ || server_.ended()) return answerPoll();
    server_.wait(shared_from_this());
    pollTimer_.expires_after(kPollTimeout);
    pollTimer_.async_wait([self = shared_from_this()](beast::error_code timerEc) {
      if (timerEc || !self->waiting_) return;
      self->waiting_ = false;
      self->stopWatching();
      self->answer(http::status::no_content);
    });
    watch();
    return;
  }
  answer(http::status::not_found);
}

void Session::watch() {
  // Bytes the client sends meanwhile are its next request, kept for the
  // parser; a client that fills the whole buffer is no longer watched.
  const std::size_t room = buffer_.max_size() - buffer_.size();
  if (room == 0) return;
  watching_ = true;
  stream_.expires_never();
  stream_.async_read_some(buffer_.prepare(room),
                          [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                            self->onWatch(ec, bytes);
                          });
}

void Session::onWatch(beast::error_code ec, std::size_t bytes) {
  watching_ = false;
  if (!ec) buffer_.commit(bytes);
  if (waiting_) {
    if (!ec) return watch();
    // The client has gone: the session ends with the timer's cancelled wait.
    waiting_ = false;
    pollTimer_.cancel();
    return;
  }
  const Next next = std::exchange(next_, Next::nothing);
  if (next != Next::nothing) then(next);
}

void Session::stopWatching() {
  beast::error_code ignored;
  if (watching_) stream_.socket().cancel(ignored);
}

void Session::then(Next next) {
  if (watching_) {
    next_ = next;
    return;
  }
  if (next == Next::read) return readRequest();
  if (next == Next::close) close();
}

void Session::wake() {
  if (!waiting_) return;
  if (server_.latestSequence() <= after_ && !server_.ended()) {
    server_.wait(shared_from_this());
    return;
  }
  pollTimer_.cancel();
  stopWatching();
  answerPoll();
}

void Session::answerPoll() {
  waiting_ = false;
  const Payload frame = server_.latest();
  if (!frame) return answer(http::status::no_content);
  if (server_.ended()) keepAlive_ = false;
  answer(http::status::ok, frame, "application/octet-stream");
}

void Session::answer(http::status status, std::string body, const char* type) {
  answer(status, std::make_shared<const std::string>(std::move(body)), type);
}

void Session::answer(http::status status, Payload body, const char* type) {
  using Response = http::response<http::span_body<const char>>;
  auto response = std::make_shared<Response>(status, version_);
  response->body() = {body->data(), body->size()};
  if (type != nullptr) response->set(http::field::content_type, type);
  if (status == http::status::method_not_allowed) response->set(http::field::allow, "GET");
  response->set(http::field::cache_control, "no-store");
  response->set("Referrer-Policy", "no-referrer");
  response->set("X-Content-Type-Options", "nosniff");
  response->keep_alive(keepAlive_);
  response->prepare_payload();
  stream_.expires_after(kRequestTimeout);
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response, body](beast::error_code ec, std::size_t) {
                      self->then(ec || !self->keepAlive_ ? Next::close : Next::read);
                    });
}

// Says it is done, then reads what the client still sends until it closes
// too (a little while at most): a socket closed with unread bytes is reset,
// and the reset can take the last answer with it.
void Session::close() {
  beast::error_code ignored;
  pollTimer_.cancel();
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kClosingGrace);
  drain();
}

void Session::drain() {
  stream_.async_read_some(drain_.prepare(kMostRequestBytes),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->drain_.clear();
                            if (!ec) self->drain();
                          });
}

}  // namespace

Result<ListenAddress> parseListenAddress(const std::string& text) {
  const Error malformed{
      "--listen takes HOST:PORT (an IP address or localhost, IPv6 in brackets, "
      "and a port 0 to 65535), not '" +
      text + "'"};
  const auto parts = splitHostPort(text);
  if (!parts || parts->first.empty()) return malformed;
  const auto port = parseWhole(parts->second, 0, 65535);
  if (!port || !addressOf(parts->first)) return malformed;
  return ListenAddress{parts->first, static_cast<int>(*port)};
}

Result<std::unique_ptr<Server>> Server::start(const ListenAddress& at, std::string page,
                                              FrameSlot& slot, Sent sent) {
  auto server = std::make_unique<Listener>(slot, std::move(page), std::move(sent));
  if (Result<> listening = server->listen(at); !listening) return Error{listening.error()};
  server->run();
  return std::unique_ptr<Server>(std::move(server));
}

}  // namespace live
