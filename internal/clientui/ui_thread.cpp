#include "clientui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <thread>
#include <utility>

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

void StartTask(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

}  // namespace clientui
