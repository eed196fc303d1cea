#pragma once

#include <QtCore/QObject>

class QDialog;

namespace VelLox::Platform {

// Closed while an application-modal loop runs (alerts, file dialogs, our dialog runner, and any sheet run
// inside one); a window-modal sheet that is merely open leaves it open. Work that must not reach the user
// in the middle of a modal question (threaded notifications, start-up steps, timer ticks) asks it and
// waits for `opened`. MainThread posts never wait for it. Main thread only.
class ModalGate : public QObject
{
    Q_OBJECT

public:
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

private:
    void close();
    void open();

    int m_depth = 0;
};

} // namespace VelLox::Platform
