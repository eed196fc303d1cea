/*
 * Builds one sidebar row from child widgets placed by hand, without a QLayout. Setters that change
 * what takes up room store the value, pass it to its child widget and run layoutContents, which
 * also runs on resize and on a layout request. That method settles by style which indicators show,
 * places them from the right edge, and gives the caption the width left over. sizeHint does the
 * same sums without moving anything, so a change to a gap or size in one belongs in the other too.
 */
#include "app/sidebar/IndicatingTableCellView.h"

#include "guilib/widgets/ChangedIndicator.h"
#include "guilib/widgets/ElidingLabel.h"
#include "guilib/widgets/NumberIndicatorRoundedRect.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace VelLox::App {

namespace {

constexpr int kImageSize = 16;
constexpr int kMargin = 2;
// Counts up to 999 fit the room a badge keeps: a count that grows after the sidebar took its width leaves
// the caption whole.
constexpr int kReservedBadgeDigits = 3;

} // namespace

IndicatingTableCellView::IndicatingTableCellView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_caption = new Gui::ElidingLabel(this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setTextInteractionFlags(Qt::NoTextInteraction);
    // A file name can look like markup, for example "a<b>c.txt"; plain text format shows it as
    // written.
    m_caption->setTextFormat(Qt::PlainText);

    m_totalCountIndicator = new Gui::NumberIndicatorRoundedRect(this);
    m_totalCountIndicator->setObjectName(QStringLiteral("totalCountIndicator"));
    // A provisional place until the first layout. The width still counts, because sizeThatFits is
    // later given the badge's current width.
    m_totalCountIndicator->setGeometry(0, 0, BadgeHeight, BadgeHeight);
    m_totalCountIndicator->setHideIfZero(false);
    m_totalCountIndicator->setFillColor(Qt::black);
    m_totalCountIndicator->setTextColor(Qt::white);

    m_changedCountIndicator = new Gui::NumberIndicatorRoundedRect(this);
    m_changedCountIndicator->setObjectName(QStringLiteral("changedCountIndicator"));
    m_changedCountIndicator->setGeometry(20, 0, BadgeHeight, BadgeHeight);
    m_changedCountIndicator->setHideIfZero(true);
    m_changedCountIndicator->setFillColor(Gui::NumberIndicatorProperties::defaultFillColor());
    m_changedCountIndicator->setTextColor(Qt::white);

    m_changedStatusIndicator = new Gui::ChangedIndicator(this);
    m_changedStatusIndicator->setObjectName(QStringLiteral("changedStatusIndicator"));
    m_changedStatusIndicator->setGeometry(0, 0, BadgeHeight, BadgeHeight);
    m_changedStatusIndicator->setFillColor(Gui::NumberIndicatorProperties::defaultFillColor());
    resize(20, 20);
}

QString IndicatingTableCellView::stringValue() const
{
    return m_caption->fullText();
}

void IndicatingTableCellView::setStringValue(const QString& text)
{
    m_caption->setFullText(text);
    layoutContents();
}

QWidget* IndicatingTableCellView::textField() const
{
    return m_caption;
}

void IndicatingTableCellView::setImage(const QIcon& image)
{
    m_image = image;
    if (image.isNull()) {
        // The QPointer turns null on delete, which the test below and those in sizeHint and
        // layoutContents rely on. With no image view this deletes null, which does nothing.
        delete m_imageView;
    } else {
        if (!m_imageView) {
            m_imageView = new QLabel(this);
            m_imageView->setObjectName(QStringLiteral("imageView"));
            // Qt leaves a child hidden when it is created after its parent was shown, so an image
            // set on a visible row needs this call.
            m_imageView->show();
        }
        m_imageView->setPixmap(image.pixmap(kImageSize, kImageSize));
    }
    layoutContents();
}

void IndicatingTableCellView::setStyle(int style)
{
    // A value outside the enum reaches the default branches: no room is added in sizeHint, and the
    // indicators keep the visibility they had.
    m_style = style;
    layoutContents();
}

void IndicatingTableCellView::setTotalCount(std::int64_t count)
{
    m_totalCount = count;
    m_totalCountIndicator->setCount(count);
    // More digits can widen the badge, so the caption has to be cut again.
    layoutContents();
}

void IndicatingTableCellView::setChangedCount(std::int64_t count)
{
    m_changedCount = count;
    m_changedCountIndicator->setCount(count);
    layoutContents();
}

void IndicatingTableCellView::setTotalTooltip(const QString& tooltip)
{
    m_totalTooltip = tooltip;
    m_totalCountIndicator->setToolTip(tooltip);
}

void IndicatingTableCellView::setChangedTooltip(const QString& tooltip)
{
    m_changedTooltip = tooltip;
    m_changedCountIndicator->setToolTip(tooltip);
}

QSize IndicatingTableCellView::sizeHint() const
{
    // The width that shows the whole caption beside the image and the badges or dot the style shows, each
    // badge with room for a larger count.
    int width = kMargin + m_caption->fontMetrics().horizontalAdvance(stringValue()) + kMargin;
    if (m_imageView)
        width += kImageSize + 4;
    // Takes the wider of the present count and a three-digit one, rounded up, plus the gap. With
    // 14.2 now and 25.5 reserved the badge adds 26 + 3 = 29.
    const auto badgeWidth = [](const Gui::NumberIndicatorRoundedRect* badge) {
        const double now = badge->sizeThatFits(QSizeF(badge->width(), BadgeHeight)).width();
        const double reserved = badge->widthForDigits(BadgeHeight, kReservedBadgeDigits);
        return int(std::ceil(std::max(now, reserved))) + BadgeGap;
    };
    switch (m_style) {
    case Folder:
        // Asks shouldHide, not the widget's visibility, which is brought up to date only by a
        // layout.
        if (!m_totalCountIndicator->shouldHide())
            width += badgeWidth(m_totalCountIndicator);
        if (!m_changedCountIndicator->shouldHide())
            width += badgeWidth(m_changedCountIndicator);
        break;
    case Document:
    case SharedDocument:
        // Reserved whether or not the dot shows, so a document that becomes changed later keeps
        // its whole caption. It equals the width layoutContents takes off for the dot.
        width += 19;
        break;
    default:
        break;
    }
    return {std::max(120, width), std::max(20, m_caption->sizeHint().height())};
}

void IndicatingTableCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContents();
}

bool IndicatingTableCellView::event(QEvent* event)
{
    // A section changes a badge's hiding or the dot's colour through the fields, then asks for a layout.
    if (event->type() == QEvent::LayoutRequest)
        layoutContents();
    return QWidget::event(event);
}

void IndicatingTableCellView::layoutContents()
{
    // The cell's own layout: image, then the caption over the rest of the width.
    int x = kMargin;
    const int h = height();
    if (m_imageView) {
        m_imageView->setGeometry(x, (h - kImageSize) / 2, kImageSize, kImageSize);
        x += kImageSize + 4;
    }
    const int captionHeight = std::min(h, m_caption->sizeHint().height());
    // Clamped at zero, as a row narrower than its image and margins would give a negative width.
    QRect caption(x, (h - captionHeight) / 2, std::max(0, width() - x - kMargin), captionHeight);

    // Puts the badge's right edge at the given x, centres it vertically and returns its
    // whole-pixel width, from which the caller works out the next edge.
    const auto place = [h](Gui::NumberIndicatorRoundedRect* badge, int right) {
        const QSizeF size = badge->sizeThatFits(QSizeF(badge->width(), BadgeHeight));
        const int w = int(std::ceil(size.width()));
        badge->setGeometry(right - w, (h - BadgeHeight) / 2, w, BadgeHeight);
        return w;
    };
    switch (m_style) {
    case Plain:
        m_totalCountIndicator->hide();
        m_changedCountIndicator->hide();
        m_changedStatusIndicator->hide();
        break;
    case Folder: {
        // Must come before the isHidden tests below. Those read the explicit hidden flag, which is
        // right even while the row itself is not yet on screen; isVisible would be false then.
        m_totalCountIndicator->setVisible(!m_totalCountIndicator->shouldHide());
        m_changedCountIndicator->setVisible(!m_changedCountIndicator->shouldHide());
        m_changedStatusIndicator->hide();
        // Badges sit flush with the right edge. In a 200 wide row with an image and two 16 wide
        // badges, the total starts at 184, the changed badge at 165, and the caption runs from 22
        // to 162.
        int right = width();
        if (!m_totalCountIndicator->isHidden()) {
            const int w = place(m_totalCountIndicator, right);
            caption.setWidth(std::max(0, right - w - caption.x() - BadgeGap));
            right -= w + BadgeGap;
        }
        if (!m_changedCountIndicator->isHidden()) {
            const int w = place(m_changedCountIndicator, right);
            caption.setWidth(std::max(0, right - w - caption.x() - BadgeGap));
        }
        break;
    }
    case Document:
    case SharedDocument:
        m_totalCountIndicator->hide();
        m_changedCountIndicator->hide();
        // For SharedDocument the dot's visibility is left as it was set from outside; the count
        // does not drive it.
        if (m_style == Document)
            m_changedStatusIndicator->setVisible(m_changedCount != 0);
        if (!m_changedStatusIndicator->isHidden()) {
            // Uses the caption before it is narrowed. In a 200 wide row with an image the caption
            // ends at 198, so the dot covers 186 to 194 and the caption then ends at 179, 7 before
            // the dot.
            m_changedStatusIndicator->setGeometry(caption.x() + caption.width() - 12,
                                                  caption.y() + (caption.height() - DotSize) / 2, DotSize,
                                                  DotSize);
            caption.setWidth(std::max(0, caption.width() - 19));
        }
        break;
    default:
        break;
    }
    // Applied last, once the style's branch has taken its share of the width.
    m_caption->setGeometry(caption);
}

} // namespace VelLox::App
