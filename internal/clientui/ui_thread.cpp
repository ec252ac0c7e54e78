#include "clientui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <utility>

#include "clientui/task_pool.h"

namespace clientui {

namespace {

// The receiver of posts. It is created on the interface thread and never
// destroyed, so a task that posts after the window has closed finds an object
// to post to and nothing to crash on.
QObject* receiver() {
  static QObject* object = [] {
    auto* o = new QObject;
    o->setObjectName(QString::fromUtf16(kPostReceiverName));
    o->moveToThread(QCoreApplication::instance()->thread());
    return o;
  }();
  return object;
}

}  // namespace

void Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(receiver(), std::move(fn), Qt::QueuedConnection);
}

void StartTask(std::function<void()> fn) {
  // Made once and never destroyed: its threads may still run when the
  // program ends, which does not wait for them.
  static TaskPool* const kPool = new TaskPool(kMaxTaskThreads);
  kPool->Start(std::move(fn));
}

}  // namespace clientui
