// The discovery thread: watches the machine's HID interfaces for the supported ones and tells the
// window of every arrival and loss.
//
// Only while some slot is free, the thread scans the interfaces; each slot it claims is reported
// with Msg::InterfaceArrived (wParam the slot index) and the thread waits until the window has
// handled it. After its first complete scan it posts Msg::Activate (0, 0) once, so that the window
// shows itself. Then it checks that every claimed interface still exists; a slot whose interface
// has gone is freed and reported with Msg::InterfaceLost, again waited for.
//
// Between rounds it sleeps until the backend's change watch tells of nodes that came or went
// (udev's events on Linux; then only the slots on nodes that went are checked), and looks again
// at once; with nothing changing it does not wake at all. An interface that matched but could
// not be opened (its permissions not yet set) is tried again after 100 ms, then less and less
// often. A backend without a watch is looked at every 100 ms. Stop ends the sleep at once.
//
// A failed enumeration ends the thread for good (EnumerationFailed() tells so); nothing retries
// it until the owner starts the thread again.
//
// Threads and ownership: the owner (the window, or the command-line tool's loop) calls Start, Stop
// and the accessors from its own thread; the backend and the sink must outlive the object. The
// thread owns the live slots. Slots() may be called from any thread and always returns a
// consistent copy; inside the handlers of InterfaceArrived and InterfaceLost, while the thread
// waits for the answer, the copy is exactly the state that is being reported (the reported slot is
// already claimed, or already freed).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "devices/catalogue/Catalogue.h"
#include "devices/catalogue/Discovery.h"
#include "hid/HidBackend.h"
#include "platform/MessageSink.h"
#include "platform/Threads.h"

namespace skarvel {

class DiscoveryThread {
 public:
  static constexpr std::chrono::milliseconds kScanInterval{100};
  // The longest wait between tries of an interface that could not be opened.
  static constexpr std::chrono::milliseconds kLongestRetry{5000};

  DiscoveryThread(hid::HidBackend& backend, MessageSink& sink);
  ~DiscoveryThread();  // stops the thread
  DiscoveryThread(const DiscoveryThread&) = delete;
  DiscoveryThread& operator=(const DiscoveryThread&) = delete;

  // Starts the thread (a running one is stopped first). The slots keep what they hold; the next
  // first complete scan posts Msg::Activate again.
  void Start();
  // Sets the stop event and waits up to `timeout` for the thread (WorkerThread::Stop). A send the
  // window has not yet begun to handle is abandoned.
  StopResult Stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

  // True when the thread has ended, on its stop event or after a failed enumeration (also before
  // the first Start).
  bool Finished() const;
  // Waits up to `timeout` for the thread to end; true when it has.
  bool WaitFinished(std::chrono::milliseconds timeout) const;
  // True when the last run ended because the interfaces could not be listed.
  bool EnumerationFailed() const;

  // A consistent copy of the live slots; safe on any thread.
  InterfaceSlots Slots() const { return scanner_.SlotsSnapshot(); }
  // The version number of the device whose interface claimed `slot` (0 when the slot is free).
  uint16_t VersionOf(std::size_t slot) const { return scanner_.versionOf(slot); }

 private:
  void Run(const StopEvent& stop);
  void MarkFinished(bool enumerationFailed);

  hid::HidBackend& backend_;
  MessageSink& sink_;
  InterfaceScanner scanner_;

  mutable std::mutex stateMutex_;
  mutable std::condition_variable finishedChanged_;
  bool finished_ = true;
  bool enumerationFailed_ = false;

  WorkerThread thread_;  // last: it ends before the members it uses go
};

}  // namespace skarvel
