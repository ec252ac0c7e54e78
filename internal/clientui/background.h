#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

#include "clientui/ui_thread.h"

namespace clientui {

// A background task's way back to one receiver on the interface thread. Each
// call queues `fn` to run there and returns at once; calls made from one
// thread run in the order they were made, and a call whose receiver has been
// destroyed by the time it would run is dropped. Build it on the interface
// thread; copy and call it from any thread.
class Delivery {
 public:
  explicit Delivery(QObject* receiver) : receiver_(receiver) {}

  void operator()(std::function<void()> fn) const {
    Post([receiver = receiver_, fn = std::move(fn)] {
      if (receiver) fn();
    });
  }

 private:
  // Copied on any thread, but only tested on the interface thread, where the
  // receiver is destroyed.
  QPointer<QObject> receiver_;
};

// Runs `work` on a new background task and returns at once. `work` is called
// with a Delivery to `receiver` for the updates it posts while it runs, and
// touches no widget itself. Interface thread.
template <class Work>
void runInBackground(QObject* receiver, Work work) {
  StartTask([deliver = Delivery(receiver), work = std::move(work)]() mutable { work(deliver); });
}

// Runs `work()` on a new background task and hands what it returns to
// `done` on the interface thread; `done` is dropped when `receiver` is gone
// by then. `work` touches no widget. Returns at once. Interface thread.
template <class Work, class Done>
void runThenDeliver(QObject* receiver, Work work, Done done) {
  runInBackground(
      receiver, [work = std::move(work), done = std::move(done)](const Delivery& deliver) mutable {
        deliver([done = std::move(done), result = work()]() mutable { done(std::move(result)); });
      });
}

}  // namespace clientui
