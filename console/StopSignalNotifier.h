#pragma once
// SIGTERM and SIGINT for the window: installs the stop handlers (StopSignals, every signal
// notified) and turns each signal into a `received` on the window's thread, an event like a
// click, so the window closes as when the user closes it. The handlers that were there before
// come back when it goes. On POSIX the handlers wake a pipe watched by a QSocketNotifier; on
// Windows, where a pipe cannot be watched so, the console handler sets an event watched by a
// QWinEventNotifier.

#include <QObject>

namespace molvera {

class StopSignalNotifier : public QObject {
  Q_OBJECT

 public:
  // Install after the database client has been set up (ib::LoadClient), so these handlers win.
  explicit StopSignalNotifier(QObject* parent = nullptr);
  ~StopSignalNotifier() override;

  // A signal has come, even one whose event has not been delivered yet.
  bool Received() const;

 signals:
  void received();

 private:
  QObject* notifier_;  // QSocketNotifier or QWinEventNotifier
};

}  // namespace molvera
