#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <utility>

#include "clientui/ui_thread.h"

namespace uitest {

// Watches the calls that tasks post to the interface thread as they run: it
// counts them, and runs a step of the test right before each one, which is
// how a test presses a button between a post and its run. Interface thread.
class PostWatcher : public QObject {
 public:
  PostWatcher() { QCoreApplication::instance()->installEventFilter(this); }
  ~PostWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

  // Posts that have run (or are running) since the watcher was made.
  std::size_t count() const { return count_; }
  // `step` runs before every later post.
  void beforeEach(std::function<void()> step) { before_ = std::move(step); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall &&
        watched->objectName() == QString::fromUtf16(clientui::kPostReceiverName)) {
      ++count_;
      if (before_) before_();
    }
    return false;
  }

 private:
  std::size_t count_ = 0;
  std::function<void()> before_;
};

}  // namespace uitest
