#pragma once

#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace VelLox::Gui {

// A document whose local file cannot be found: skip it, skip every further missing file, cancel the
// check-in, or search for the file (only a file of the expected name, letter case aside, is taken).
// Main thread.
class CheckinFileNotFoundController : public QDialog
{
    Q_OBJECT

public:
    // Uses `fileDialogs`, `alerts` and `modalGate`.
    explicit CheckinFileNotFoundController(const Platform::Services& services, QWidget* parent = nullptr);

    void setFilename(const QString& name) { m_filename = name; }
    void setPath(const QString& path) { m_path = path; }
    void setMore(bool more) { m_more = more; }
    void setInformativeText(const QString& text);

    // Runs as a sheet on the window until a button ends it.
    void runModalWithWindow(QWidget* window, const GuiDavObjectPtr& document);

    bool wasCancelled() const { return m_cancelled; }
    bool dontAskAgain() const { return m_skipAllChosen; }
    QString path() const { return m_returnedPath; }

    void onCancel();
    void onFind();
    void onSkipThis();
    void onSkipAll();

    // Escape is the Cancel button.
    void reject() override;

private:
    Platform::Services m_services;
    QLabel* m_informationTextView;
    QPushButton* m_cancelButton;
    QPushButton* m_findButton;
    QPushButton* m_skipThisButton;
    QPushButton* m_skipAllButton;
    GuiDavObjectPtr m_davOb;
    QString m_filename = QStringLiteral("****");
    QString m_path = QStringLiteral("!!!!");
    QString m_returnedPath;
    bool m_more = false;
    bool m_skipAllChosen = false;
    bool m_cancelled = false;
};

} // namespace VelLox::Gui
