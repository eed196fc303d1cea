/*
 * Builds and paints a rounded box around two image buttons, each on a background widget of its
 * own. The factory method makes the box, dresses both halves and connects them to one slot.
 * Enabling or disabling a half changes its button and the palette of its background, while the box
 * and its border are drawn in paintEvent from m_borderColor. Colours are given in their light form
 * and pass through VelLoxStyle just before use.
 */
#include "guilib/widgets/HistoryDialogDoubleButton.h"

#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/widgets/WidgetImages.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace VelLox::Gui {

namespace {

constexpr qreal kBorderWidth = 0.4;
constexpr qreal kCornerRadius = 6;
constexpr int kPartWidth = 32;
constexpr int kPartHeight = 24;

QColor systemGray()
{
    return QColor(142, 142, 147);
}

} // namespace

QColor HistoryDialogDoubleButton::boxColor()
{
    return QColor::fromRgbF(222 / 255.0, 222 / 255.0, 222 / 255.0, 0.8);
}

QColor HistoryDialogDoubleButton::disabledPartColor()
{
    return QColor::fromRgbF(246 / 255.0, 246 / 255.0, 246 / 255.0, 1.0);
}

HistoryDialogDoubleButton::HistoryDialogDoubleButton(QWidget* parent)
    : QFrame(parent), m_borderColor(systemGray())
{
    setObjectName(QStringLiteral("historyDialogDoubleButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // Builds one half. The background is a separate widget, so its colour can change without
    // touching the button, and its fixed size keeps both halves equal whatever their images.
    const auto part = [&](QPointer<QWidget>& background, QPointer<QToolButton>& button, const char* name) {
        background = new QWidget(this);
        background->setObjectName(QString::fromLatin1(name) + QStringLiteral("Background"));
        background->setFixedSize(kPartWidth, kPartHeight);
        auto* inner = new QHBoxLayout(background);
        inner->setContentsMargins(0, 0, 0, 0);
        button = new QToolButton(background);
        button->setObjectName(QString::fromLatin1(name));
        button->setIconSize(QSize(16, 16));
        inner->addWidget(button);
        layout->addWidget(background);
    };
    part(m_firstBackgroundView, m_firstButton, "firstButton");
    part(m_secondBackgroundView, m_secondButton, "secondButton");
    setFixedSize(sizeHint());
}

HistoryDialogDoubleButton* HistoryDialogDoubleButton::loadWithNib(QWidget* parent)
{
    return new HistoryDialogDoubleButton(parent);
}

// The parent owns the box; without one, the caller has to delete it or give it a parent.
HistoryDialogDoubleButton* HistoryDialogDoubleButton::createDoubleButtonWithToolTip(
    const QString& toolTip1, const QString& imageName1, const QString& toolTip2, const QString& imageName2,
    QObject* receiver, const char* member, QWidget* parent)
{
    auto* box = loadWithNib(parent);
    setBackground(box->m_firstBackgroundView, Qt::white);
    setBackground(box->m_secondBackgroundView, Qt::white);
    box->m_borderColor = systemGray();
    // Counts in list order, so the first button gets tag 0 and the second gets 1.
    int tag = 0;
    for (const auto& [button, tip, image] : {std::tuple{box->m_firstButton.data(), toolTip1, imageName1},
                                             std::tuple{box->m_secondButton.data(), toolTip2, imageName2}}) {
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setIcon(WidgetImages::icon(image));
        button->setProperty("tag", tag++);
        // The connection is made by signature text, so the member must come from the SLOT() macro.
        // Without a receiver or member, the buttons stay unconnected.
        if (receiver && member)
            QObject::connect(button, SIGNAL(clicked()), receiver, member);
    }
    box->m_center = 1;
    box->layout()->setSpacing(box->m_center);
    return box;
}

void HistoryDialogDoubleButton::setBackground(QWidget* view, const QColor& colour)
{
    // A plain child widget does not fill its background by itself, so the palette colour set below
    // would not show.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    // The light parts as a dark palette shows them (read from the box, whose palette this never changes):
    // white parts on a dark window would glare with the light icons lost on them.
    const QPalette& around = view->parentWidget() ? view->parentWidget()->palette() : palette;
    // Callers pass the light colour each time, so repeated calls do not build on an already
    // adapted one.
    palette.setColor(QPalette::Window, VelLoxStyle::shownOn(colour, around));
    view->setPalette(palette);
}

void HistoryDialogDoubleButton::setEnabledFirst(bool enabled)
{
    m_firstButton->setEnabled(enabled);
    // The border stays as it is here; only the second half decides its colour.
    setBackground(m_firstBackgroundView, enabled ? QColor(Qt::white) : disabledPartColor());
}

void HistoryDialogDoubleButton::setEnabledSecond(bool enabled)
{
    setBackground(m_secondBackgroundView, enabled ? QColor(Qt::white) : disabledPartColor());
    m_secondButton->setEnabled(enabled);
    // A disabled second part takes the box's own colour as border, so the border disappears.
    m_borderColor = enabled ? systemGray() : boxColor();
    // The border colour is a plain member, so Qt does not know that a repaint is due.
    update();
}

void HistoryDialogDoubleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth),
                       kCornerRadius, kCornerRadius);
    painter.fillPath(box, VelLoxStyle::shownOn(boxColor(), palette()));
    // The pen comes out 1 wide, because the border width of 0.4 is below the lower bound; 0.4
    // still serves as the inset of the path.
    painter.setPen(QPen(m_borderColor, std::max(kBorderWidth, 1.0)));
    painter.drawPath(box);
}

} // namespace VelLox::Gui
