/*
 * Builds the controls with their font, size and format already set, so that callers only have to
 * place and connect them. The text controls, apart from the flat button, share one reduced font.
 * Sizes are computed last, after the font and the content are in place.
 */
#include "app/search/ControlBuilder.h"

#include "app/search/CriteriaLineEdit.h"
#include "guilib/widgets/TypedDates.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLocale>
#include <QPushButton>

namespace VelLox::App {

namespace {

QFont smallFont(const QWidget* widget)
{
    QFont font = widget->font();
    // A font set in pixels reports a point size of -1 and is left alone; a 10 pt font becomes 9
    // pt.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

} // namespace

QPushButton* ControlBuilder::makeSmallButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setFont(smallFont(button));
    button->adjustSize();
    return button;
}

QPushButton* ControlBuilder::makeSmallRoundButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->adjustSize();
    return button;
}

QComboBox* ControlBuilder::makePopup()
{
    auto* popup = new QComboBox;
    popup->setEditable(false);
    // The constant height is only a minimum: a style that asks for 26 pixels gets 200 by 26, so
    // the text isn't cut off.
    popup->resize(PopupWidth, std::max(PopupHeight, popup->sizeHint().height()));
    return popup;
}

QLineEdit* ControlBuilder::makeTextField()
{
    // Callers see a plain QLineEdit, but Return and Enter arrive through the `returnKey` signal of
    // the derived class.
    auto* field = new CriteriaLineEdit;
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setFont(smallFont(field));
    field->adjustSize();
    return field;
}

QPushButton* ControlBuilder::makeDateButton()
{
    auto* button = new QPushButton(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    button->setFont(smallFont(button));
    button->adjustSize();
    return button;
}

QDateEdit* ControlBuilder::makeDatePicker()
{
    auto* picker = new QDateEdit;
    picker->setCalendarPopup(false);
    // A short format with a two-digit year would hide the century, so it is replaced: "dd/MM/yyyy"
    // is kept, while "M/d/yy" becomes "yyyy-MM-dd".
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy"))
                                 ? QLocale().dateFormat(QLocale::ShortFormat)
                                 : QStringLiteral("yyyy-MM-dd"));
    Gui::takeTypedDates(picker);
    picker->adjustSize();
    return picker;
}

} // namespace VelLox::App
