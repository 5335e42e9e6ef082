// The live view's HTTP server: the page, the newest frame and the stream's
// state, to browsers on this machine that hold the token. It runs on a thread
// of its own and takes frames from a FrameSlot, so the recorder never waits
// for it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "formats/correction.h"
#include "formats/sample_kind.h"
#include "live/frame_slot.h"

namespace live {

// Who may connect, and how much each may ask.
constexpr int kMostClients = 8;            // the next is answered 503
constexpr int kMostRequestBytes = 8192;    // a longer request is refused
constexpr int kRequestTimeoutSeconds = 5;  // to send a whole request, or read a response
constexpr int kPollSeconds = 10;           // a wait for a new frame answered 204 after this

// --listen's HOST:PORT: an IP address (IPv6 in brackets) or localhost, and a
// port, 0 for one the system picks.
struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};

// Reads HOST:PORT; the error says what is wrong with it.
Result<ListenAddress> parseListenAddress(const std::string& text);

// What the server sends of each frame: its samples as the recording holds
// them, or, with a correction table, corrected (doubles). The recording
// stays as read; the table is the view's alone.
struct Sent {
  SampleKind kind = SampleKind::temperature;
  std::optional<Correction> correction;
};

class Server {
 public:
  // Listens on `at` and serves `page` at / and the frames of `slot`; fails
  // with one line when the address can't be listened on.
  static Result<std::unique_ptr<Server>> start(const ListenAddress& at, std::string page,
                                               FrameSlot& slot, Sent sent = {});
  virtual ~Server() = default;

  // The page's address, with the port listened on and the token.
  virtual std::string url() const = 0;
  // Whether it listens on a loopback address only.
  virtual bool loopback() const = 0;
  // The stream has ended: clients waiting for a frame get the last one and
  // the news, then the server closes (within a second or so) and returns.
  virtual void end() = 0;
};

}  // namespace live
