/*
 * Lays out a small delete button and a tag's name side by side in one table cell. The constructor
 * builds both and fixes their look; what the button does, the name's text and the button's
 * visibility are left to the owner, who reaches the two widgets through the accessors.
 */
#include "guilib/tags/TableCellForTagNameAndDelete.h"

#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/tags/TagImages.h"
#include "guilib/widgets/TailElidedLabel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

namespace VelLox::Gui {

namespace {
constexpr int ButtonSize = 14;
constexpr int Gap = 2;
} // namespace

TableCellForTagNameAndDelete::TableCellForTagNameAndDelete(QWidget* parent)
    : QWidget(parent), m_deleteButton(new QToolButton(this)), m_textField(new TailElidedLabel(this))
{
    setObjectName(QStringLiteral("tag_name"));
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setIcon(tagImage(QStringLiteral("remove-row")));
    // Two pixels less than the button: a 12-pixel icon in a 14-pixel square.
    m_deleteButton->setIconSize(QSize(ButtonSize - 2, ButtonSize - 2));
    m_deleteButton->setAutoRaise(true);
    m_deleteButton->setFixedSize(ButtonSize, ButtonSize);
    m_deleteButton->setToolTip(tr("Remove this tag"));
    m_textField->setObjectName(QStringLiteral("textField"));
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, VelLoxStyle::detailTagTitleColor());
    m_textField->setPalette(palette);
    // Without this the label could take a name containing markup for rich text.
    m_textField->setTextFormat(Qt::PlainText);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 3, 2, 3);
    layout->setSpacing(Gap);
    layout->addWidget(m_deleteButton, 0, Qt::AlignTop);
    layout->addWidget(m_textField, 1, Qt::AlignTop);
    // The button keeps its place while hidden, so the names stay aligned.
    QSizePolicy keep = m_deleteButton->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_deleteButton->setSizePolicy(keep);
}

void TableCellForTagNameAndDelete::setVerticallyCentred(bool centred)
{
    // The cast relies on the constructor having installed a QHBoxLayout; a different layout there
    // needs a change here.
    auto* box = static_cast<QHBoxLayout*>(layout());
    const Qt::Alignment alignment = centred ? Qt::AlignVCenter : Qt::AlignTop;
    box->setAlignment(m_deleteButton, alignment);
    box->setAlignment(m_textField, alignment);
}

} // namespace VelLox::Gui
