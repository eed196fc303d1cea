/*
 * Shows a window-modal dialog around a SetTagsController in mode 3, whose table holds the columns
 * while the user edits them. The constructor fills that table from the shared list. OK, Cancel,
 * Escape and closing the window meet in sheetDidEnd, which writes the table back to the list on OK
 * and then ends the dialog.
 */
#include "app/tags/ChooseColumnsController.h"

#include "app/tags/SetTagsController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace VelLox::App {

namespace {

// These codes are the sheet's own: 0 means OK here but equals QDialog::Rejected, so sheetDidEnd
// translates them before it calls done().
constexpr int OkCode = 0;
constexpr int CancelCode = -1;

} // namespace

// A null list is replaced by an empty one, so m_columns can be dereferenced without a check.
ChooseColumnsController::ChooseColumnsController(const Platform::Services& services,
                                                 std::shared_ptr<Gui::PropertyDefArray> columns,
                                                 Gui::GuiDavClient* connection, QWidget* mainWindow)
    : QDialog(mainWindow), m_okButton(nullptr), m_chooseTagController(new SetTagsController(services, this)),
      m_columns(columns ? std::move(columns) : std::make_shared<Gui::PropertyDefArray>()),
      m_connection(connection), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("ChooseColumns"));
    setWindowTitle(tr("Choose Columns"));
    setWindowModality(Qt::WindowModal);
    auto* heading = new QLabel(tr("Choose the columns the search results show, in their order:"), this);
    heading->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_okButton, &QPushButton::clicked, this, &ChooseColumnsController::onOKPressed);
    connect(cancel, &QPushButton::clicked, this, &ChooseColumnsController::onCancelPressed);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_chooseTagController, 1);
    layout->addWidget(buttons);
    resize(420, 360);

    NorvikLog(3, "ChooseColumnsController: awakeFromNib");
    // The mode comes before the connection, because setConnection gathers the relevant tags for
    // the current mode, and both come before setTags, which drops a column that is not among them.
    m_chooseTagController->setRunMode(3);
    // The columns are the search's, not a folder's.
    m_chooseTagController->setAddColumnTitle(tr("Add Column to the Search Results..."));
    m_chooseTagController->setConnection(connection);
    m_chooseTagController->setTags(*m_columns);
}

ChooseColumnsController::~ChooseColumnsController() = default;

void ChooseColumnsController::show()
{
    NorvikLog(3, "in show mainWindow={}", m_mainWindow ? m_mainWindow->windowTitle() : QString());
    open();
}

void ChooseColumnsController::onOKPressed()
{
    NorvikLog(3, "OK");
    sheetDidEnd(OkCode);
}

void ChooseColumnsController::onCancelPressed()
{
    NorvikLog(3, "CANCELLED");
    sheetDidEnd(CancelCode);
}

void ChooseColumnsController::sheetDidEnd(int returnCode)
{
    if (m_ended)
        return;
    // Not set back anywhere in this class, so one dialog object serves one showing.
    m_ended = true;
    NorvikLog(3, "sheetDidEnd {}", returnCode);
    // Only OK changes the caller's list; Cancel and closing leave it as it was.
    if (returnCode == OkCode)
        m_chooseTagController->getPropertyDefArray(*m_columns);
    // The list is written before done(), so whoever handles the dialog's finished signal already
    // reads the new columns.
    done(returnCode == OkCode ? QDialog::Accepted : QDialog::Rejected);
}

void ChooseColumnsController::closeEvent(QCloseEvent* event)
{
    NorvikLog(3, "CLOSED");
    sheetDidEnd(CancelCode);
    NorvikLog(3, "WILL CLOSE");
    event->accept();
}

} // namespace VelLox::App
