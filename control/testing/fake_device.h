#pragma once
// A scripted device object for tests of the control, on a FakeMessageLoop. Each frame the
// control sends takes the next scripted Reply (none left: accepted, never answered); an
// answered frame is delivered to the registered client through the loop after its delay, as
// the real device object delivers from its link. Errors the client reports back (malformed
// frames) are kept, as a device object drops them.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/com_error.h"
#include "control/device_object.h"
#include "control/frame.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::control::testing {

// Response fields, each encoded ("0", "12" -> "!0\"12").
inline std::string Fields(std::initializer_list<std::string> texts) {
  std::string frame;
  for (const std::string& text : texts) frame += EncodeField(text);
  return frame;
}

struct Reply {
  bool refuse = false;                 // SendFrame reports "not accepted"
  bool fail = false;                   // SendFrame itself fails (throws)
  bool answer = true;                  // false: accepted, never answered
  std::uint32_t delay_ms = 50;         // from the send to the delivery
  std::string frame;                   // the response's fields
  std::optional<std::int16_t> addr;    // default: the command number of the request
  std::int16_t err_code = 0;
};

inline Reply Answer(std::string frame, std::uint32_t delay_ms = 50) {
  Reply r;
  r.frame = std::move(frame);
  r.delay_ms = delay_ms;
  return r;
}
inline Reply Refuse() {
  Reply r;
  r.refuse = true;
  return r;
}
inline Reply Silence() {
  Reply r;
  r.answer = false;
  return r;
}

class FakeDevice final : public DeviceObject {
 public:
  explicit FakeDevice(platform::FakeMessageLoop& loop) : loop_(loop) {}

  void RegisterClient(std::int32_t channel, DeviceClient* client, std::int16_t* result) override {
    registered_channel = channel;
    client_ = client;
    ++register_calls;
    *result = 0;
  }

  void UnregisterClient(std::int32_t channel, std::int16_t* result) override {
    unregistered_channel = channel;
    client_ = nullptr;
    ++unregister_calls;
    *result = 0;
  }

  void SendFrame(std::string& frame, std::int16_t* accepted) override {
    Reply reply;
    if (!replies.empty()) {
      reply = replies.front();
      replies.pop_front();
    } else {
      reply.answer = false;
    }
    if (reply.fail) throw ComError(ErrorKind::kFailed, "the link is down");
    attempted.push_back(frame);
    if (reply.refuse) {
      *accepted = 0;
      return;
    }
    sent.push_back(frame);
    *accepted = -1;
    if (!reply.answer) return;
    std::int16_t addr = reply.addr ? *reply.addr : CommandOf(frame);
    Deliver(reply.delay_ms, reply.frame, addr, reply.err_code);
  }

  // A response delivered delay_ms from now, outside any script.
  void Deliver(std::uint32_t delay_ms, std::string frame, std::int16_t addr, std::int16_t err_code) {
    loop_.RunAfter(delay_ms, [this, frame, addr, err_code] {
      if (!client_) return;
      try {
        client_->Notify(frame, addr, err_code);
      } catch (const ComError& e) {
        client_errors.push_back(e.what());
      }
    });
  }

  // An unsolicited application frame delivered delay_ms from now.
  void Unsolicited(std::uint32_t delay_ms, std::string frame, std::int16_t err_code) {
    loop_.RunAfter(delay_ms, [this, frame, err_code] {
      if (!client_) return;
      try {
        client_->AsyncNotify(frame, err_code);
      } catch (const ComError& e) {
        client_errors.push_back(e.what());
      }
    });
  }

  static std::int16_t CommandOf(const std::string& frame) {
    return static_cast<std::int16_t>(std::stoi(frame.substr(1, 4)));
  }

  DeviceClient* client() const { return client_; }

  std::deque<Reply> replies;
  std::vector<std::string> sent;       // frames accepted
  std::vector<std::string> attempted;  // every frame offered, refused ones too
  std::vector<std::string> client_errors;
  int register_calls = 0;
  int unregister_calls = 0;
  std::int32_t registered_channel = 0;
  std::int32_t unregistered_channel = 0;

 private:
  platform::FakeMessageLoop& loop_;
  DeviceClient* client_ = nullptr;
};

}  // namespace zuv::control::testing
