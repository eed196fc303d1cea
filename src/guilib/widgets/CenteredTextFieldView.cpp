/*
 * Builds the cell's row in the constructors: the base class makes a horizontal layout with a
 * stretching label, and the image variant then puts a fixed 16 by 16 picture in front of it.
 */
#include "guilib/widgets/CenteredTextFieldView.h"

#include <QHBoxLayout>

namespace VelLox::Gui {

CenteredTextFieldView::CenteredTextFieldView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    m_textField = new ElidingLabel(this);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Ignoring the label's width hint keeps a long text from forcing the cell wider than its
    // column.
    m_textField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_textField, 1, Qt::AlignVCenter);
}

CenteredTextFieldView* CenteredTextFieldView::createFromNib(QWidget* parent)
{
    return new CenteredTextFieldView(parent);
}

CenteredImageTextFieldView::CenteredImageTextFieldView(QWidget* parent) : CenteredTextFieldView(parent)
{
    m_imageView = new QLabel(this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setFixedSize(16, 16);
    m_imageView->setScaledContents(true);
    m_imageView->setAcceptDrops(false);
    // The cast holds because the base constructor has already installed a QHBoxLayout; stretch 0
    // leaves the spare width to the text.
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, m_imageView, 0, Qt::AlignVCenter);
}

CenteredImageTextFieldView* CenteredImageTextFieldView::createFromNib(QWidget* parent)
{
    return new CenteredImageTextFieldView(parent);
}

} // namespace VelLox::Gui
