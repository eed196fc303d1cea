#pragma once

#include <QtCore/QObject>

namespace VelLox::Test {

// Installed on the application by the Qt test main: a window shown application-modally fails the running
// test and is closed at once, where it would otherwise wait for a click until the test time-out. Tests use
// the scripted alerts and file dialogs instead.
class ModalWindowGuard : public QObject
{
    Q_OBJECT

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace VelLox::Test
