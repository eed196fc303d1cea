#pragma once

#include <QObject>
#include <QString>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

namespace VelLox::App {

// What a person sees, for tests that drive the real client from outside: while the file named by
// VELLOX_INSPECT is set, the visible windows, their texts, buttons, progress and menus are written
// there as JSON whenever they change, in points, with the screen's pixels per point ("scale"). Off (and free)
// without the variable.
class WindowInspector : public QObject {
public:
    explicit WindowInspector(QString path);

    static QByteArray snapshot();

protected:
    // Keeps the last windows shown, hidden and activated and where the keys went ("keys"), for a test
    // that finds the keys lost to see how.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void takeRequestedPicture();
    void write();
    void note(QString what);

    QString m_path;
    QByteArray m_last;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

}
