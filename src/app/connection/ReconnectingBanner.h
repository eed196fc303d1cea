#pragma once

#include <QtWidgets/QFrame>

namespace VelLox::App {

// The box the main window shows over its tabs while the heartbeat reconnects: the message, a busy
// indicator and a button that gives up and leaves the server (wired to onCancelReconnect by the window).
class ReconnectingBanner : public QFrame
{
    Q_OBJECT

public:
    explicit ReconnectingBanner(QWidget* parent = nullptr);

Q_SIGNALS:
    void cancelReconnect();
};

} // namespace VelLox::App
