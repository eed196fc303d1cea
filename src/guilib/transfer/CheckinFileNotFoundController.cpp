/*
 * Asks what to do about one document whose local file is missing, and keeps the answer for the
 * caller to read once the sheet has closed. The caller sets the file name, the path and the "more"
 * flag first, because runModalWithWindow builds its text and button state from them. The button
 * handlers record an outcome in m_cancelled, m_skipAllChosen or m_returnedPath and then end the
 * dialog. Both flags false and an empty path mean that just this document is skipped.
 */
#include "guilib/transfer/CheckinFileNotFoundController.h"

#include "guilib/transfer/SheetLoop.h"
#include "platform/AlertBuilder.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace VelLox::Gui {

namespace {

constexpr int s_notFoundTextWidth = 420;
constexpr int s_notFoundIconSize = 48;

} // namespace

CheckinFileNotFoundController::CheckinFileNotFoundController(const Platform::Services& services,
                                                             QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("CheckinFileNotFoundDialog"));
    setWindowTitle(tr("File Not Found"));
    auto* icon = new QLabel(this);
    icon->setPixmap(Platform::AlertBuilder::icon(Platform::AlertStyle::Warning, s_notFoundIconSize,
                                                 qApp->devicePixelRatio()));
    icon->setAlignment(Qt::AlignTop);
    m_informationTextView = new QLabel(this);
    m_informationTextView->setObjectName(QStringLiteral("informationText"));
    // Plain text, so a file name that happens to contain HTML markup is shown letter for letter.
    m_informationTextView->setTextFormat(Qt::PlainText);
    m_informationTextView->setWordWrap(true);
    m_informationTextView->setMinimumWidth(s_notFoundTextWidth);
    m_informationTextView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_findButton = new QPushButton(tr("Search"), this);
    m_findButton->setObjectName(QStringLiteral("findButton"));
    m_skipThisButton = new QPushButton(tr("Skip"), this);
    m_skipThisButton->setObjectName(QStringLiteral("skipThisButton"));
    // Enter therefore skips the document, the choice that neither ends the run nor affects later
    // files.
    m_skipThisButton->setDefault(true);
    m_skipAllButton = new QPushButton(tr("Skip All"), this);
    m_skipAllButton->setObjectName(QStringLiteral("skipAllButton"));

    auto* text = new QHBoxLayout;
    text->addWidget(icon);
    text->addWidget(m_informationTextView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_findButton);
    buttons->addWidget(m_skipAllButton);
    buttons->addWidget(m_skipThisButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(text);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(m_cancelButton, &QPushButton::clicked, this, &CheckinFileNotFoundController::onCancel);
    connect(m_findButton, &QPushButton::clicked, this, &CheckinFileNotFoundController::onFind);
    connect(m_skipThisButton, &QPushButton::clicked, this, &CheckinFileNotFoundController::onSkipThis);
    connect(m_skipAllButton, &QPushButton::clicked, this, &CheckinFileNotFoundController::onSkipAll);
}

void CheckinFileNotFoundController::setInformativeText(const QString& text)
{
    m_informationTextView->setText(text);
}

void CheckinFileNotFoundController::runModalWithWindow(QWidget* window, const GuiDavObjectPtr& document)
{
    // The three-argument arg() fills all places in one pass, so a file name that itself contains
    // "%2" is not expanded again, as it would be with chained calls.
    setInformativeText(
        tr("File %1 cannot be checked-in because VelLox cannot find the file on this machine.\n\n%2\n\n%3")
            .arg(m_filename,
                 tr("If you did not check the file out to this machine continue by selecting Skip."),
                 tr("If you did check the file out to this machine you will need to search this computer by "
                    "selecting Search.")));
    m_davOb = document;
    // An empty path is how the caller recognises a skip, so nothing may be left here from before.
    // The two flags are not reset, so use a new dialog for each question.
    m_returnedPath.clear();
    m_skipAllButton->setEnabled(m_more);
    runSheetModally(*this, window, m_services.modalGate);
}

// Ends with accept(), like the other buttons, so the dialog's result code does not tell a cancel
// from a skip: callers must ask wasCancelled().
void CheckinFileNotFoundController::onCancel()
{
    m_cancelled = true;
    accept();
}

// Qt also calls this when the window is closed, so that counts as a cancel too.
void CheckinFileNotFoundController::reject()
{
    m_cancelled = true;
    QDialog::reject();
}

void CheckinFileNotFoundController::onSkipThis()
{
    accept();
}

void CheckinFileNotFoundController::onSkipAll()
{
    m_skipAllChosen = true;
    accept();
}

// Ends the dialog only when a file is accepted. A closed file panel or a wrong name returns to the
// still open sheet, where the user can search again or choose another button.
void CheckinFileNotFoundController::onFind()
{
    Platform::FileDialogRequest request;
    request.kind = Platform::FileDialogRequest::Kind::OpenFile;
    request.title = tr("Searching for %1").arg(m_path);
    request.acceptLabel = tr("Check In");
    request.objectName = QStringLiteral("searchMissingFilePanel");
    const QStringList chosen = m_services.fileDialogs->run(this, request);
    if (chosen.size() != 1)
        return;
    // Only the name is compared, not the folder or the content: for "Report.pdf", a chosen
    // "/tmp/report.PDF" is accepted and "/tmp/Report-2.pdf" is refused.
    if (QFileInfo(chosen.front()).fileName().compare(m_filename, Qt::CaseInsensitive) != 0) {
        Platform::AlertRequest alert;
        alert.style = Platform::AlertStyle::Warning;
        alert.objectName = QStringLiteral("invalidFilenameAlert");
        alert.title = tr("Invalid Filename");
        alert.message =
            tr("The selected file does not match the name of the file that you are attempting to "
               "check-in\n\nYou will need to rename the file outside VelLox to force the check-in "
               "through");
        alert.buttons = {tr("OK")};
        m_services.alerts->run(alert);
        return;
    }
    m_returnedPath = chosen.front();
    accept();
}

} // namespace VelLox::Gui
