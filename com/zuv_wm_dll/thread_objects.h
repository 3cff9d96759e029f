#pragma once
// Counts the driver library's COM objects alive on the calling thread (each object is created,
// used and released on its own thread). When the thread's last one goes, the thread's host
// window is unloaded (driver::device::UnloadThreadForm): the line closes, and the application
// control, a COM object of Corvix.ocx, is released while the client's apartment still exists.
// The thread's settings stay; the next driver object that needs the host window loads a new
// one (which, as always on loading, marks the port as not open).
#include "driver/device/thread_context.h"

namespace zuv::com {

class ThreadObjects {
 public:
  ThreadObjects() { ++Count(); }
  ~ThreadObjects() {
    if (--Count() != 0) return;
    try {
      driver::device::UnloadThreadForm();
    } catch (...) {  // what fails to go now goes at the thread's end
    }
  }
  ThreadObjects(const ThreadObjects&) = delete;
  ThreadObjects& operator=(const ThreadObjects&) = delete;

 private:
  static int& Count() {
    thread_local int count = 0;
    return count;
  }
};

}  // namespace zuv::com
