#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <vector>

class QWidget;

namespace VelLox::App {

// While the inactivity lock is up, every window of the client but the main window (which shows its logo)
// and the unlock sheet with its own alerts is covered by a plain panel and titled with the application's
// name, also windows that open while it is up. Covering, not hiding: a hidden dialog would leave its modal
// loop with an answer the user never gave. Main thread.
class LockCovers : public QObject
{
    Q_OBJECT

public:
    LockCovers(QWidget* mainWindow, QWidget* unlockSheet);
    // Takes the covers away and gives the windows their titles back.
    ~LockCovers() override;

    // The session ends: windows shown from now on are not covered, and the covered ones are closed by their
    // close box; one that stays open (a request still under way) keeps its cover.
    void endSession();
    int coveredCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isKept(const QWidget* window) const;
    void cover(QWidget* window);

    struct Covered
    {
        QPointer<QWidget> window;
        QPointer<QWidget> cover;
        QString title;
    };
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_unlockSheet;
    std::vector<Covered> m_covered;
    bool m_ended = false;
};

} // namespace VelLox::App
