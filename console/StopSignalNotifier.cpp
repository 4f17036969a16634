#include "console/StopSignalNotifier.h"

#include "platform/StopSignals.h"

namespace molvera {

StopSignalNotifier::StopSignalNotifier(QObject* parent) : QObject(parent) {
  StopSignals::Install(StopSignalAction::Notify);
  notifier_ = new QSocketNotifier(StopSignals::NotifyFd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    StopSignals::Drain();
    emit received();
  });
}

StopSignalNotifier::~StopSignalNotifier() {
  notifier_->setEnabled(false);
  StopSignals::Restore();
}

bool StopSignalNotifier::Received() const { return StopSignals::Requested(); }

}  // namespace molvera
