#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>

class QDialog;

namespace VelLox::Platform {

// Closed while an application-modal loop runs (alerts, file dialogs, our dialog runner, and any sheet run
// inside one) and while a menu is open (a context menu opened with popup has no loop of its own, yet the
// user is choosing in it); a window-modal sheet that is merely open leaves it open. Work that must not reach
// the user in the middle of a modal question (threaded notifications, start-up steps, timer ticks) asks it
// and waits for `opened`. MainThread posts never wait for it. Main thread only.
class ModalGate : public QObject
{
    Q_OBJECT

public:
    // Watches the application's menus when an application object exists.
    explicit ModalGate(QObject* parent = nullptr);

    bool isOpen() const { return m_depth == 0; }

    // Runs the dialog application-modally with the gate closed; returns QDialog::exec's result.
    int runModal(QDialog& dialog);

    // Keeps the gate closed for its lifetime: for modal loops that do not go through runModal.
    class Closed
    {
    public:
        explicit Closed(ModalGate& gate);
        ~Closed();
        Closed(const Closed&) = delete;
        Closed& operator=(const Closed&) = delete;

    private:
        ModalGate& m_gate;
    };

Q_SIGNALS:
    // The last modal loop ended: held work may go on.
    void opened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();
    void open();
    void menuClosed(QObject* menu);

    int m_depth = 0;
    // The menus on screen, each holding the gate closed once.
    QSet<QObject*> m_openMenus;
};

} // namespace VelLox::Platform
