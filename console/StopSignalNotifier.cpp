/*
 * Wraps the StopSignals handlers in a QObject. The constructor installs them in notify mode and
 * watches their wake-up handle on this object's thread, and each wake drains the handle and emits
 * received. The destructor deletes the watcher before restoring the earlier handlers.
 */
#include "console/StopSignalNotifier.h"

#include "platform/StopSignals.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

namespace molvera {

StopSignalNotifier::StopSignalNotifier(QObject* parent) : QObject(parent) {
  StopSignals::Install(StopSignalAction::Notify);
  const auto deliver = [this] {
    StopSignals::Drain();
    emit received();
  };
#ifdef _WIN32
  auto* notifier = new QWinEventNotifier(StopSignals::NotifyEvent(), this);
  connect(notifier, &QWinEventNotifier::activated, this, deliver);
#else
  auto* notifier = new QSocketNotifier(StopSignals::NotifyFd(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, deliver);
#endif
  notifier_ = notifier;
}

StopSignalNotifier::~StopSignalNotifier() {
  delete notifier_;  // no event after this
  StopSignals::Restore();
}

bool StopSignalNotifier::Received() const { return StopSignals::Requested(); }

}  // namespace molvera
