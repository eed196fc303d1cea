/*
 * Supplies the rows of the common tag list: plain title and value, value with a status dot, and
 * attachment with icon. A row wraps labels made by its caller and reports their widths and
 * heights, from which the caller works out columns and positions. The property rows measure widths
 * once, in the constructor, while heights are asked for each column width. For attachments, an
 * event filter on the row's view turns a press and release into a call of the action.
 */
#include "app/details/CommonTagLines.h"

#include "guilib/model/CircleView.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace VelLox::App {

namespace {

constexpr int IconGap = 2;
constexpr int DotGap = 4;

// A label without word wrap answers -1 to heightForWidth, and its size hint is used instead. The
// width is cut to whole pixels and kept at 1 or more; a null field has no height.
double heightOf(const QLabel* field, double width)
{
    if (!field)
        return 0;
    const int height = field->heightForWidth(std::max(1, int(width)));
    return height < 0 ? field->sizeHint().height() : height;
}

bool showsText(const QLabel* field)
{
    return field && !field->text().isEmpty();
}

} // namespace

double textWidthOf(const QLabel* field)
{
    if (!field)
        return 0;
    const QFontMetricsF metrics(field->font());
    double widest = 0;
    for (const QString& line : field->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = field->contentsMargins();
    return std::ceil(widest) + margins.left() + margins.right() + 2 * field->margin();
}

// Text, font and margins must be set on the labels before this, as later changes don't reach the
// stored widths.
CommonTagPropertyLine::CommonTagPropertyLine(QLabel* title, QLabel* value)
    : m_title(title), m_value(value), m_titleWidth(textWidthOf(title)), m_valueWidth(textWidthOf(value))
{
}

double CommonTagPropertyLine::titleHeightForWidth(double width) const
{
    return heightOf(m_title, width);
}

double CommonTagPropertyLine::valueHeightForWidth(double width) const
{
    return heightOf(m_value, width);
}

QWidget* CommonTagPropertyLine::valueView()
{
    return m_value;
}

QWidget* CommonTagPropertyLine::titleView()
{
    return m_title;
}

bool CommonTagPropertyLine::hasTitle() const
{
    return showsText(m_title);
}

bool CommonTagPropertyLine::hasValue() const
{
    return showsText(m_value);
}

// The layout moves the value label into the new container, so callers must place the returned view
// and not the label itself.
QWidget* CommonTagStatusLine::valueView()
{
    if (!m_view) {
        m_view = new QWidget;
        m_view->setObjectName(QStringLiteral("statusValue"));
        auto* layout = new QHBoxLayout(m_view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(DotGap);
        layout->addWidget(value(), 0, Qt::AlignTop);
        // setColor may already have made the dot; it is then kept with its colour.
        if (!m_statusView)
            m_statusView = new Gui::CircleView;
        // The dot is as tall as a capital letter of the value's font.
        const int size = int(std::ceil(QFontMetricsF(value()->font()).capHeight()));
        m_statusView->setFixedSize(size, size);
        layout->addWidget(m_statusView, 0, Qt::AlignVCenter);
        // Takes up the spare width, so the dot stays next to the text.
        layout->addStretch(1);
    }
    return m_view;
}

double CommonTagStatusLine::valueHeightForWidth(double width) const
{
    const double dot = m_statusView ? m_statusView->width() + DotGap : 0;
    return CommonTagPropertyLine::valueHeightForWidth(std::max(1.0, width - dot));
}

QColor CommonTagStatusLine::color() const
{
    return m_statusView ? m_statusView->color() : QColor();
}

// Works before or after valueView; a dot made here has no parent until the layout takes it in.
void CommonTagStatusLine::setColor(const QColor& color)
{
    if (!m_statusView)
        m_statusView = new Gui::CircleView;
    m_statusView->setObjectName(QStringLiteral("statusView"));
    m_statusView->setColor(color);
}

TagAttachmentView::TagAttachmentView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TagAttachmentView"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::ClickFocus);
}

void TagAttachmentView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setCursor(Qt::PointingHandCursor);
}

void TagAttachmentView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}

// The view becomes the parent, so the recognizer is deleted with it. The children are looked up
// once, here, so they must exist already.
AttachmentGestureRecognizer::AttachmentGestureRecognizer(QWidget* view, Action action, const QString& filename)
    : QObject(view), m_view(view), m_action(std::move(action)), m_filename(filename)
{
    setObjectName(QStringLiteral("AttachmentGestureRecognizer"));
    view->installEventFilter(this);
    // Clicks on the icon and the name reach the view.
    for (QWidget* child : view->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool AttachmentGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view)
        return false;
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_pressed = true;
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The view that got the press also gets the release, even when the pointer has left it,
        // hence the test of the position.
        const bool inside = m_view->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The flag is cleared for a release outside too, so an abandoned press can't complete a
        // later click. The second press of a double click arrives as another event type, so the
        // action runs once.
        const bool click = std::exchange(m_pressed, false) && inside;
        if (click && m_action)
            m_action(this);
        return true;
    }
    return false;
}

CommonTagAttachmentLine::CommonTagAttachmentLine(QLabel* nameTextField, const QIcon& icon)
    : m_view(new TagAttachmentView), m_nameTextField(nameTextField), m_iconView(new QLabel(m_view))
{
    m_iconView->setObjectName(QStringLiteral("attachmentIcon"));
    const int height = std::max(1, nameTextField->sizeHint().height());
    const QSize available = icon.availableSizes().value(0, QSize(height, height));
    // Scales the icon to the height of the name and keeps its proportions: a 24 x 32 icon beside a
    // name 16 high becomes 12 x 16. An icon without sizes gets a square.
    const int width = available.height() > 0 ? height * available.width() / available.height() : height;
    m_iconView->setPixmap(icon.pixmap(QSize(width, height)));
    m_iconView->setFixedSize(width, height);
    auto* layout = new QHBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(IconGap);
    layout->addWidget(m_iconView, 0, Qt::AlignVCenter);
    layout->addWidget(m_nameTextField, 1);
}

// The same at every width, since the name is measured as it stands and not wrapped.
double CommonTagAttachmentLine::valueHeightForWidth(double) const
{
    return m_nameTextField->sizeHint().height();
}

double CommonTagAttachmentLine::valueWidth() const
{
    return textWidthOf(m_nameTextField) + (m_iconView ? m_iconView->width() : 0) + IconGap;
}

} // namespace VelLox::App
