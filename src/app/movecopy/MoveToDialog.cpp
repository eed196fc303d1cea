/*
 * Lets the user pick a destination folder in a tree and reports the end of the dialog through a
 * callback. The constructor wires the tree's selection, the buttons and QDialog::finished to
 * methods here and subscribes to the client's object changes. A new selection is resolved by the
 * model and kept in m_selectedDavObject, while a change notification is handed to the model's
 * refresh. OK and Cancel both go through done(), so sheetDidEnd is the one place that calls the
 * callback stored by beginWithWindow.
 */
#include "app/movecopy/MoveToDialog.h"

#include "app/movecopy/MoveToFolderModel.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/NotificationCenter.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace VelLox::Gui {

// The parent or the caller owns the result. No delete-on-close is set here, so the destination can
// still be read after the dialog has closed.
MoveToDialog* MoveToDialog::createWithServer(GuiDavClient* client, ContentPaneDataSourceDelegate* controller,
                                             QWidget* parent)
{
    return new MoveToDialog(client, controller, parent);
}

// The controller argument is ignored. With a null client the tree stays empty and nothing is
// subscribed.
MoveToDialog::MoveToDialog(GuiDavClient* client, ContentPaneDataSourceDelegate*, QWidget* parent)
    : QDialog(parent), m_davClient(client)
{
    setObjectName(QStringLiteral("MoveToDialog"));
    setWindowTitle(tr("Move To"));
    m_prompt = new QLabel(tr("Choose the destination folder:"), this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_prompt->setWordWrap(true);
    m_model = new MoveToFolderModel(client, this);
    m_treeView = new QTreeView(this);
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_treeView->setHeaderHidden(true);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Must come before the selectionModel() connection below: setting a model gives the view a new
    // selection model, and a connection to the earlier one would hear nothing.
    m_treeView->setModel(m_model);
    auto* buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_treeView, 1);
    layout->addWidget(buttons);
    resize(420, 380);
    connect(m_okButton, &QPushButton::clicked, this, &MoveToDialog::onOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &MoveToDialog::onCancel);
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MoveToDialog::outlineViewSelectionDidChange);
    // Escape and the title bar's close button also end in finished, with code 0, so the callback
    // runs for them as for Cancel.
    connect(this, &QDialog::finished, this, &MoveToDialog::sheetDidEnd);
    if (client)
        client->registerForObjectChange(
            this, [this](const Platform::Notification& notification) { onDavObjectChanged(notification); });
    NorvikLog(3, "MoveToDialog:windowDidLoad");
}

MoveToDialog::~MoveToDialog()
{
    // The QPointer is null if the client was destroyed first. Otherwise the subscription must go,
    // since its lambda holds `this`.
    if (m_davClient)
        m_davClient->unregisterForObjectChange(this);
}

void MoveToDialog::setPrompt(const QString& text)
{
    m_prompt->setText(text);
}

void MoveToDialog::beginWithWindow(QWidget* window, EndFunction onEnd)
{
    m_onEnd = std::move(onEnd);
    // setParent() replaces the window flags, so the present ones are passed along with Qt::Sheet
    // added.
    if (window && parentWidget() != window)
        setParent(window, windowFlags() | Qt::Sheet);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Returns at once; the result arrives later through sheetDidEnd.
    open();
}

void MoveToDialog::onOK()
{
    // 1 and 0 are also QDialog::Accepted and QDialog::Rejected, so accepted() and rejected() are
    // emitted as usual.
    done(1);
}

void MoveToDialog::onCancel()
{
    done(0);
}

void MoveToDialog::sheetDidEnd(int returnCode)
{
    NorvikLog(3, "sheetDidEnd {}", returnCode);
    if (m_onEnd)
        m_onEnd(returnCode);
}

void MoveToDialog::outlineViewSelectionDidChange()
{
    // Only a row the user sees selected is a destination; the current row alone is none.
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows();
    // Single selection gives at most one row. An invalid index makes folderForIndex return null,
    // so clearing the selection also clears the destination.
    const QModelIndex selected = rows.isEmpty() ? QModelIndex() : rows.front();
    m_selectedDavObject = m_model->folderForIndex(selected);
    NorvikLog(3, "DavTreeView selected: row {} ({})", selected.row(),
              m_selectedDavObject ? m_selectedDavObject->path() : QString());
}

void MoveToDialog::onDavObjectChanged(const Platform::Notification& notification)
{
    // A notification without this key, or with another type under it, gives a null pointer and is
    // ignored.
    const auto object = notification.userInfo.value(GuiDavClient::davObjectKey()).value<GuiDavObjectPtr>();
    if (!object)
        return;
    const GuiDavFolderPtr folder = object->asCollection();
    NorvikLog(3, "MoveToDialog onObjectChange: {} {}", notification.name, object->path());
    // The rows that stay keep their expansion and selection.
    m_model->refresh(folder);
}

} // namespace VelLox::Gui
