#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "support/fake_service.h"

namespace uitest {

// Holds the requests of a fake service until the test opens it, so that
// overlapping tasks end in an order the test chooses. Declare it after the
// service it holds: its destructor opens it before the service waits for its
// connections to end.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate() { open(); }

  // Lets every held and later request through. Any thread.
  void open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->opened.notify_all();
  }

  // A handler for FakeService::onOther that waits for the gate, then
  // answers with `answer`.
  std::function<testsupport::Reply(const testsupport::Request&)> hold(
      std::function<testsupport::Reply(const testsupport::Request&)> answer) const {
    return [state = state_, answer = std::move(answer)](const testsupport::Request& request) {
      {
        std::unique_lock lock(state->mutex);
        state->opened.wait(lock, [&] { return state->open; });
      }
      return answer(request);
    };
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace uitest
