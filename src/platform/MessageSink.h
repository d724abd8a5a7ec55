// How worker threads and device objects reach the window (or the command-line tool's loop):
// messages by the numbers the system uses.
//
// Send is "sent and waited for": the message is handled on the owner's thread and Send returns
// its result. A worker passes its stop event, and a Send still waiting when that event is set is
// abandoned (it returns 0), so that shutdown can never deadlock on a worker waiting for a window
// that is itself waiting for the worker. Post queues the message and returns at once.
#pragma once

#include <cstdint>
#include <functional>

namespace skarvel {

class StopEvent;

namespace Msg {
constexpr uint32_t InterfaceArrived = 0x0C12;  // wParam slot index
constexpr uint32_t InterfaceLost = 0x0C13;     // wParam slot index
constexpr uint32_t ProfileNumber = 0x0D00;     // wParam the device's current profile number
constexpr uint32_t DeviceStatus = 0x0D01;      // wParam status byte 4
constexpr uint32_t LinkChanged = 0x0D03;       // wParam selector item index, lParam 1 up, 0 down
constexpr uint32_t Activate = 0x0D10;          // the first scan is done, or a second instance
}  // namespace Msg

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual intptr_t Send(uint32_t message, intptr_t wParam, intptr_t lParam,
                        const StopEvent* abandonOn = nullptr) = 0;
  virtual void Post(uint32_t message, intptr_t wParam, intptr_t lParam) = 0;
};

// Runs the handler at once on the sender's thread: for tests, and for owners whose handlers are
// safe on any thread.
class DirectMessageSink : public MessageSink {
 public:
  using Handler = std::function<intptr_t(uint32_t message, intptr_t wParam, intptr_t lParam)>;
  explicit DirectMessageSink(Handler handler) : handler_(std::move(handler)) {}
  intptr_t Send(uint32_t message, intptr_t wParam, intptr_t lParam,
                const StopEvent* = nullptr) override {
    return handler_ ? handler_(message, wParam, lParam) : 0;
  }
  void Post(uint32_t message, intptr_t wParam, intptr_t lParam) override {
    if (handler_) handler_(message, wParam, lParam);
  }

 private:
  Handler handler_;
};

}  // namespace skarvel
