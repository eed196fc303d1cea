/*
 * Wraps a tool button in a toolbar action and keeps the two in step. createWithData fills the
 * action from a row and routes button clicks into the action's trigger, so a click and a trigger
 * from elsewhere run the same handler. setImage fits the icon to the button's height and folds an
 * alternate image into the same QIcon as its picture for the on state.
 */
#include "guilib/widgets/ImageToolbarItem.h"

#include "guilib/widgets/WidgetImages.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace VelLox::Gui {

namespace {

constexpr double kImageShare = 0.75;

} // namespace

QSize ImageToolbarItem::scaledImageSize(const QSize& image, int fittingHeight)
{
    // A fitting height of 60 gives 45; an image 32 wide and 64 high then becomes 22 wide,
    // truncated from 22.5. An image without height gets width 0 instead of a division by zero.
    const int height = static_cast<int>(fittingHeight * kImageShare);
    const int width =
        image.height() > 0 ? static_cast<int>(double(image.width()) * height / image.height()) : 0;
    return {width, height};
}

ImageToolbarItem::ImageToolbarItem(const QString& identifier, QObject* parent)
    : ValidatableToolbarItem(identifier, parent), m_button(new QToolButton)
{
    m_button->setObjectName(identifier + QStringLiteral("Button"));
    m_button->setFixedSize(ButtonSize);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setAutoRaise(false);
    // The action takes ownership of the button, which was created without a parent.
    setDefaultWidget(m_button);
}

ImageToolbarItem* ImageToolbarItem::createWithData(const ToolbarItemRow& row, QObject* parent)
{
    auto* item = new ImageToolbarItem(row.identifier, parent);
    item->setValidateFunc(row.validate);
    item->setText(row.label);
    item->setIconText(row.label);
    setOwnToolTip(item, row.toolTip);
    item->m_button->setToolTip(row.toolTip);
    item->m_button->setCheckable(row.buttonType == 1 || row.buttonType == 2);
    std::optional<QIcon> alternate;
    if (row.alternateImageName)
        alternate = WidgetImages::icon(*row.alternateImageName);
    item->setImage(WidgetImages::icon(row.imageName), alternate);
    // A row may have no action; connecting an empty function would throw when the item is
    // triggered.
    if (row.action)
        connect(item, &QAction::triggered, item, row.action);
    // The item is the connection's context, so the captured pointer is not used after the item is
    // gone.
    connect(item->m_button, &QToolButton::clicked, item, [item] { item->activate(QAction::Trigger); });
    item->setupOverflowMenuItem();
    return item;
}

void ImageToolbarItem::toolTipChanged()
{
    m_button->setToolTip(toolTip());
    m_button->setStatusTip(statusTip());
}

void ImageToolbarItem::setButton(QToolButton* button)
{
    // m_button has to follow the default widget, as setImage and toolTipChanged work on it. The
    // click connection from createWithData belongs to the earlier button.
    m_button = button;
    setDefaultWidget(button);
}

void ImageToolbarItem::setImage(const QIcon& image, const std::optional<QIcon>& alternate)
{
    // Read before anything changes, because the last line restores this width.
    const QSize previous = m_button->size();
    const int fitting = m_button->sizeHint().height();
    const QList<QSize> sizes = image.availableSizes();
    // An icon without sizes of its own is treated as a square of the fitting height.
    const QSize natural = sizes.isEmpty() ? QSize(fitting, fitting) : sizes.front();
    m_button->setIconSize(scaledImageSize(natural, fitting));
    QIcon shown = image;
    if (alternate) {
        const QList<QSize> alternateSizes = alternate->availableSizes();
        // Added at each of its own sizes for the checked button under the pointer.
        for (const QSize& size : alternateSizes)
            shown.addPixmap(alternate->pixmap(size), QIcon::Active, QIcon::On);
        // A drawing (SVG) has no sizes of its own, and a drawn icon keeps one added picture a mode: both are
        // drawn at the button's size and twice that into an icon of pictures.
        if (alternateSizes.isEmpty()) {
            const auto drawn = [](const QIcon& icon, const QSize& size) {
                QPixmap picture(size);
                picture.fill(Qt::transparent);
                QPainter painter(&picture);
                icon.paint(&painter, QRect(QPoint(), size));
                return picture;
            };
            shown = QIcon();
            for (const QSize& size : {m_button->iconSize(), m_button->iconSize() * 2}) {
                shown.addPixmap(drawn(image, size), QIcon::Normal, QIcon::Off);
                shown.addPixmap(drawn(*alternate, size), QIcon::Active, QIcon::On);
            }
        }
    }
    m_button->setIcon(shown);
    m_alternate = alternate;
    // The action itself gets the plain image, without the alternate.
    setIcon(image);
    // Only the width is kept; the height becomes the fitting height measured above.
    m_button->setFixedSize(previous.width(), fitting);
}

} // namespace VelLox::Gui
