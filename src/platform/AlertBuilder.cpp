#include "platform/AlertBuilder.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <functional>
#include <vector>

namespace VelLox::Platform {

namespace {

const char* const buttonIndexProperty = "velloxButtonIndex";
// Narrower alerts wrap a one-line title.
const int minimumAlertWidth = 420;
// The icon's side in points, as the style's message box icons.
const int iconSide = 32;

QMessageBox::Icon iconOf(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Warning:
        return QMessageBox::Warning;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// QMessageBox has no text field: it goes into the box's grid right below the informative text, and
// whatever sat below moves down a row. Done last, as QMessageBox rebuilds its grid when its parts change.
void insertBelowText(QMessageBox& box, QWidget* field)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* above = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!above)
        above = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(above), &row, &column, &rowSpan, &columnSpan);
    struct Placed
    {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> below;
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed placed{};
        grid->getItemPosition(i, &placed.row, &placed.column, &placed.rowSpan, &placed.columnSpan);
        if (placed.row > row) {
            placed.item = grid->takeAt(i);
            below.push_back(placed);
        }
    }
    for (const Placed& placed : below)
        grid->addItem(placed.item, placed.row + 1, placed.column, placed.rowSpan, placed.columnSpan,
                      placed.item->alignment());
    grid->addWidget(field, row + 1, column, 1, columnSpan);
}

// A transparent square of `side` points for `ratio` device pixels a point, which `draw` paints on a 32 by 32
// grid with no pen.
QPixmap drawnOnGrid(int side, qreal ratio, const std::function<void(QPainter&)>& draw)
{
    const int pixels = qRound(side * ratio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 32.0, pixels / 32.0);
    painter.setPen(Qt::NoPen);
    draw(painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

std::unique_ptr<QMessageBox> AlertBuilder::build(const AlertRequest& request, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    // QMessageBox makes itself modal; whoever runs the alert chooses how.
    box->setWindowModality(Qt::NonModal);
    box->setObjectName(request.objectName);
    box->setIcon(iconOf(request.style));
    // The style's picture is a small bitmap, blurred when enlarged: the box keeps its kind of icon (for
    // assistive tools) and shows one drawn for the screen's pixels.
    if (auto* picture = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        picture->setPixmap(icon(request.style, iconSide, qApp ? qApp->devicePixelRatio() : 1.0));
    box->setText(request.title);
    box->setInformativeText(request.message);
    // Titles and messages carry names and errors from the server: never read as markup.
    box->setTextFormat(Qt::PlainText);
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto* label = box->findChild<QLabel*>(QLatin1String(name))) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
        }
    }
    const QStringList titles =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    const int defaultIndex =
        request.defaultButton >= 0 && request.defaultButton < titles.size() ? request.defaultButton : 0;
    // Escape answers what leaves things as they were: the button named, else one titled "Cancel", else "No".
    const QString escapeTitle =
        titles.contains(QLatin1String("Cancel")) ? QStringLiteral("Cancel") : QStringLiteral("No");
    for (int i = 0; i < titles.size(); ++i) {
        const bool cancels = request.escapeButton >= 0 ? i == request.escapeButton : titles[i] == escapeTitle;
        const bool isDefault = i == defaultIndex;
        const auto role =
            i == 0 ? QMessageBox::AcceptRole : (cancels ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        QPushButton* button = box->addButton(titles[i], role);
        button->setProperty(buttonIndexProperty, i);
        if (isDefault)
            box->setDefaultButton(button);
        if (cancels || titles.size() == 1)
            box->setEscapeButton(button);
    }
    if (!request.checkBoxText.isEmpty()) {
        auto* checkBox = new QCheckBox(request.checkBoxText, box.get());
        checkBox->setObjectName(QStringLiteral("alertCheckBox"));
        checkBox->setChecked(request.checkBoxChecked);
        box->setCheckBox(checkBox);
    }
    if (!request.details.isEmpty())
        box->setDetailedText(request.details);
    // The title stands out from the message, as on the desktop the alerts come from.
    if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(minimumAlertWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    if (request.hasTextField && !request.textFieldChoices.isEmpty()) {
        // The combo's own line edit is the text field, so the answer reads it as any other.
        auto* choices = new QComboBox(box.get());
        choices->setObjectName(QStringLiteral("alertTextChoices"));
        choices->setEditable(true);
        choices->setInsertPolicy(QComboBox::NoInsert);
        choices->addItems(request.textFieldChoices);
        choices->lineEdit()->setObjectName(QStringLiteral("alertTextField"));
        choices->lineEdit()->setPlaceholderText(request.textFieldPlaceholder);
        choices->setCurrentText(request.textFieldText);
        choices->setMinimumWidth(choices->fontMetrics().averageCharWidth() * 40);
        insertBelowText(*box, choices);
    } else if (request.hasTextField) {
        auto* field = new QLineEdit(request.textFieldText, box.get());
        field->setObjectName(QStringLiteral("alertTextField"));
        field->setPlaceholderText(request.textFieldPlaceholder);
        field->setEchoMode(request.secureTextField ? QLineEdit::Password : QLineEdit::Normal);
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 40);
        insertBelowText(*box, field);
    }
    return box;
}

AlertAnswer AlertBuilder::answer(const QMessageBox& box)
{
    AlertAnswer answer;
    if (const QAbstractButton* clicked = box.clickedButton())
        answer.button = clicked->property(buttonIndexProperty).toInt();
    if (const QCheckBox* checkBox = box.checkBox())
        answer.checked = checkBox->isChecked();
    if (const auto* field = box.findChild<QLineEdit*>(QStringLiteral("alertTextField")))
        answer.text = field->text();
    return answer;
}

QPixmap AlertBuilder::icon(AlertStyle style, int side, qreal ratio)
{
    return drawnOnGrid(side, ratio, [style](QPainter& painter) {
        // A blue disc with "i", an amber triangle with "!", a red disc with "!".
        QPainterPath mark;
        if (style == AlertStyle::Warning) {
            QPainterPath triangle;
            triangle.moveTo(16, 2);
            triangle.lineTo(31, 29);
            triangle.lineTo(1, 29);
            triangle.closeSubpath();
            painter.setBrush(QColor(0xf0, 0xa8, 0x1c));
            painter.drawPath(triangle);
            mark.addRoundedRect(QRectF(14.2, 10, 3.6, 11), 1.6, 1.6);
            mark.addEllipse(QPointF(16, 25), 2, 2);
            painter.setBrush(QColor(0x2b, 0x2b, 0x2b));
        } else {
            painter.setBrush(style == AlertStyle::Critical ? QColor(0xd9, 0x3a, 0x2e)
                                                           : QColor(0x2a, 0x7f, 0xd4));
            painter.drawEllipse(QRectF(1, 1, 30, 30));
            if (style == AlertStyle::Critical) {
                mark.addRoundedRect(QRectF(14.2, 7, 3.6, 12), 1.6, 1.6);
                mark.addEllipse(QPointF(16, 23.5), 2.1, 2.1);
            } else {
                mark.addEllipse(QPointF(16, 9), 2.1, 2.1);
                mark.addRoundedRect(QRectF(14.2, 13, 3.6, 12), 1.6, 1.6);
            }
            painter.setBrush(Qt::white);
        }
        painter.drawPath(mark);
    });
}

QPixmap AlertBuilder::questionIcon(int side, qreal ratio)
{
    return drawnOnGrid(side, ratio, [](QPainter& painter) {
        painter.setBrush(QColor(0x2a, 0x7f, 0xd4));
        painter.drawEllipse(QRectF(1, 1, 30, 30));
        // The hook of the "?" as a stroked arc and its stem, then the dot: outlines, so no font is needed.
        painter.setPen(QPen(Qt::white, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        QPainterPath hook;
        hook.arcMoveTo(QRectF(10.5, 6.5, 11, 10), 160);
        hook.arcTo(QRectF(10.5, 6.5, 11, 10), 160, -230);
        hook.lineTo(16, 19);
        painter.drawPath(hook);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(16, 24.5), 2.1, 2.1);
    });
}

} // namespace VelLox::Platform
