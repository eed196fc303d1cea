/*
 * Asks a modal question with two buttons and a check box and keeps the answer in three flags for
 * the caller. The constructor wires the widgets to the slots. runModalWithWindow shows the dialog,
 * and the button slots or reject() set the flags before they close it. A caller has to look at
 * cancelled() as well, since wantCheckin() is false both after an undo and after Escape. The
 * apply-to-all choice lives in m_applyAll rather than in the check box, so it can be set before
 * the dialog opens and read after it closes.
 */
#include "guilib/transfer/CheckinUnchangedFileDialogController.h"

#include "guilib/transfer/SheetLoop.h"
#include "platform/AlertBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace VelLox::Gui {

namespace {

constexpr int s_unchangedTextWidth = 380;
constexpr int s_unchangedIconSize = 48;

} // namespace

CheckinUnchangedFileDialogController::CheckinUnchangedFileDialogController(const Platform::Services& services,
                                                                           QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("CheckinUnchangedFileDialog"));
    setWindowTitle(tr("File Unchanged"));
    auto* icon = new QLabel(this);
    // Drawn for the screen's pixels: the style's question bitmap is only enlarged at a large scale.
    icon->setPixmap(Platform::AlertBuilder::questionIcon(s_unchangedIconSize, qApp->devicePixelRatio()));
    icon->setAlignment(Qt::AlignTop);
    m_informationTextView = new QLabel(this);
    m_informationTextView->setObjectName(QStringLiteral("informationText"));
    // Shows characters such as < and & as they stand; by default Qt guesses from the text whether
    // it is rich text.
    m_informationTextView->setTextFormat(Qt::PlainText);
    m_informationTextView->setWordWrap(true);
    m_informationTextView->setMinimumWidth(s_unchangedTextWidth);
    m_applyAllButton = new QCheckBox(tr("Apply to all unchanged files"), this);
    m_applyAllButton->setObjectName(QStringLiteral("applyAllButton"));
    m_cancelCheckoutButton = new QPushButton(tr("Undo Check Out"), this);
    m_cancelCheckoutButton->setObjectName(QStringLiteral("cancelCheckoutButton"));
    m_setTagButton = new QPushButton(tr("Set Tags"), this);
    m_setTagButton->setObjectName(QStringLiteral("setTagButton"));
    m_setTagButton->setDefault(true);

    auto* text = new QHBoxLayout;
    text->addWidget(icon);
    text->addWidget(m_informationTextView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_applyAllButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelCheckoutButton);
    buttons->addWidget(m_setTagButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(text);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(m_applyAllButton, &QCheckBox::toggled, this, &CheckinUnchangedFileDialogController::onApplyAll);
    connect(m_setTagButton, &QPushButton::clicked, this, &CheckinUnchangedFileDialogController::onSetTags);
    connect(m_cancelCheckoutButton, &QPushButton::clicked, this,
            &CheckinUnchangedFileDialogController::onCancelCheckout);
}

void CheckinUnchangedFileDialogController::setInformativeText(const QString& text)
{
    m_informationTextView->setText(text);
}

void CheckinUnchangedFileDialogController::runModalWithWindow(QWidget* window, const GuiDavObjectPtr&)
{
    // A new check box starts clear while m_applyAll starts true, so the box must be brought into
    // line before each showing. The toggled signal this may raise only writes the same value back.
    m_applyAllButton->setChecked(m_applyAll);
    runSheetModally(*this, window, m_services.modalGate);
}

void CheckinUnchangedFileDialogController::onSetTags()
{
    m_wantCheckin = true;
    accept();
}

void CheckinUnchangedFileDialogController::reject()
{
    // Escape and the window's close take neither answer: the document stays checked out as it was and the
    // check-in stops, so that a key pressed to get out of the question never gives up the user's lock.
    m_wantCheckin = false;
    m_cancelled = true;
    QDialog::reject();
}

void CheckinUnchangedFileDialogController::onCancelCheckout()
{
    // Closes with accept(), because reject() would also set the cancelled flag and the undo could
    // not be told from Escape.
    m_wantCheckin = false;
    accept();
}

} // namespace VelLox::Gui
