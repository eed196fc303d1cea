/*
 * Builds and runs a sheet of five tick boxes that edit a 16-bit notification mask.
 * runModalWithWindow stores the caller's mask and completion, updateControls copies the mask into
 * the boxes, and a click on a box makes onTickBox compute the mask again from all five. OK and
 * Cancel both close through done(), whose finished signal hands the answer to the completion. The
 * mask itself is not part of that answer: the completion reads it from emailSettings(), which
 * holds the edited value even after Cancel.
 */
#include "app/share/EmailNotificationDialog.h"

#include "guilib/bridge/GotoHelpPage.h"
#include "guilib/widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace VelLox::Gui {

EmailNotificationDialog* EmailNotificationDialog::create(const Platform::Services& services, QWidget* parent)
{
    return new EmailNotificationDialog(services, parent);
}

EmailNotificationDialog::EmailNotificationDialog(const Platform::Services& services, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("EmailNotificationDialog"));
    setWindowTitle(tr("Email Notification"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Send me an e-mail when:"), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    layout->addWidget(heading);
    const auto box = [this, layout](const QString& name, const QString& title) {
        auto* check = new QCheckBox(title, this);
        check->setObjectName(name);
        // The clicked signal comes from the user's action and not from setChecked. With toggled
        // instead, updateControls would trigger onTickBox after the first box it sets and
        // overwrite the mask while the other boxes still show old states.
        connect(check, &QCheckBox::clicked, this, [this] { onTickBox(); });
        layout->addWidget(check);
        return check;
    };
    m_newFileButton = box(QStringLiteral("newFileButton"), tr("Notify me of new files"));
    m_newFolderButton = box(QStringLiteral("newFolderButton"), tr("Notify me of new folders"));
    m_updatedFileButton = box(QStringLiteral("updatedFileButton"), tr("Notify me of updated files"));
    m_deletedFileButton = box(QStringLiteral("deletedFileButton"), tr("Notify me of deleted files"));
    m_subfolderButton = box(QStringLiteral("subfolderButton"), tr("Include sub-folders"));
    layout->addSpacing(8);

    auto* bottom = new QHBoxLayout;
    auto* help = new QToolButton(this);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(tr("Help"));
    connect(help, &QToolButton::clicked, this, [this] { onHelp(); });
    bottom->addWidget(help);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, [this] { onOK(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    setTabOrder(m_newFileButton, m_newFolderButton);
    setTabOrder(m_newFolderButton, m_updatedFileButton);
    setTabOrder(m_updatedFileButton, m_deletedFileButton);
    setTabOrder(m_deletedFileButton, m_subfolderButton);
    setTabOrder(m_subfolderButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_okButton);
    // The boxes alone make the sheet narrower than its title bar needs, and the window manager cuts the
    // title. Room for the title in a bold face and for about six squares of the bar's height: the window
    // menu, minimise, maximise, close and the padding on either side of the title.
    constexpr int TitleBarSquares = 6;
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    // The text height plus 8 is the floor for when the window's top margin is reported smaller,
    // such as 0. With a margin of 0 and a text height of 16 the bar counts as 24, so the title
    // gets 6 * 24 = 144 pixels beside its own width.
    const int bar = std::max(WindowPlacement::decorationMargins(this).top(), title.height() + 8);
    setMinimumWidth(title.horizontalAdvance(windowTitle()) + TitleBarSquares * bar);
}

void EmailNotificationDialog::runModalWithWindow(QWidget* window, std::uint16_t emailSettings, bool isFolder,
                                                 Completion completion)
{
    m_isFolder = isFolder;
    m_emailSettings = emailSettings;
    m_completion = std::move(completion);
    updateControls();
    // A plain setParent(window) would reset the window flags and embed the dialog in the window as
    // a child widget; passing the current flags keeps it a dialog.
    if (window && window != parentWidget())
        setParent(window, windowFlags());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this, [this](int code) {
        // Taking the completion out before calling it means it runs at most once. Escape and the
        // title bar's close button also end in finished with Rejected, so they report false just
        // as Cancel does. The deletion on close is deferred, which lets the completion still read
        // this dialog.
        if (Completion done = std::exchange(m_completion, {}))
            done(code == QDialog::Accepted);
    });
    open();
}

void EmailNotificationDialog::onOK()
{
    done(QDialog::Accepted);
}

void EmailNotificationDialog::onCancel()
{
    done(QDialog::Rejected);
}

void EmailNotificationDialog::onTickBox()
{
    // The mask is built from zero, so bits that have no box are dropped here: 0x0041 with "new
    // folders" ticked becomes 0x0003. Disabled boxes still count when checked, so a file keeps the
    // folder bits it came with.
    std::uint16_t mask = 0;
    if (m_newFileButton->isChecked())
        mask |= EmailNotificationMask::NewFile;
    if (m_newFolderButton->isChecked())
        mask |= EmailNotificationMask::NewFolder;
    if (m_updatedFileButton->isChecked())
        mask |= EmailNotificationMask::UpdatedFile;
    if (m_deletedFileButton->isChecked())
        mask |= EmailNotificationMask::DeletedFile;
    if (m_subfolderButton->isChecked())
        mask |= EmailNotificationMask::SubFolders;
    m_emailSettings = mask;
}

void EmailNotificationDialog::updateControls()
{
    // The boxes are created enabled, so a folder needs only its texts. For a file, the three boxes
    // about a folder's contents are greyed but still show their bits.
    if (m_isFolder) {
        m_updatedFileButton->setText(tr("Notify me of updated files"));
        m_deletedFileButton->setText(tr("Notify me of deleted files"));
    } else {
        m_newFolderButton->setEnabled(false);
        m_newFileButton->setEnabled(false);
        m_subfolderButton->setEnabled(false);
        m_updatedFileButton->setText(tr("Notify me when this file is updated"));
        m_deletedFileButton->setText(tr("Notify me if this file is deleted"));
    }
    m_newFolderButton->setChecked(m_emailSettings & EmailNotificationMask::NewFolder);
    m_newFileButton->setChecked(m_emailSettings & EmailNotificationMask::NewFile);
    m_updatedFileButton->setChecked(m_emailSettings & EmailNotificationMask::UpdatedFile);
    // Either of the two bits is enough to tick this box. A mask of 0x0008 therefore shows as
    // ticked, and the next click on another box stores 0x0018.
    m_deletedFileButton->setChecked(m_emailSettings & EmailNotificationMask::DeletedFile);
    m_subfolderButton->setChecked(m_emailSettings & EmailNotificationMask::SubFolders);
}

void EmailNotificationDialog::onHelp()
{
    // The length is passed along with the pointer, so the conversion does not depend on a
    // terminating null.
    GotoHelpPage::withPath(m_services,
                           QString::fromLatin1(GotoHelpPage::Notifications.data(),
                                               qsizetype(GotoHelpPage::Notifications.size())),
                           QString());
}

} // namespace VelLox::Gui
