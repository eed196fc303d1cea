/*
 * Gives unnamed controls an accessible name taken from their own placeholder or tooltip. install()
 * puts one event filter on the application; at each widget's show event the filter asks nameFor()
 * and sets the answer if there is one.
 */
#include "guilib/widgets/SpokenNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace VelLox::Gui::SpokenNames {

namespace {

class ShowWatch : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (const QString name = nameFor(*widget); !name.isEmpty())
                widget->setAccessibleName(name);
        }
        // The event is only observed, so the widget still receives it.
        return false;
    }
};

ShowWatch* s_watch = nullptr;

QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

QString nameFor(const QWidget& widget)
{
    // A name set at an earlier show also ends here, so a tooltip changed later does not rename the
    // control.
    if (!widget.accessibleName().isEmpty())
        return {};
    // Mnemonic marks are removed before the test, so a button whose text is just "&" counts as
    // having none.
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return QString(button->text()).remove(QLatin1Char('&')).trimmed().isEmpty() ? firstLine(button->toolTip())
                                                                                     : QString();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->placeholderText().isEmpty() ? firstLine(field->toolTip()) : field->placeholderText();
    // A combo box would be named after the value it shows.
    if (qobject_cast<const QComboBox*>(&widget))
        return firstLine(widget.toolTip());
    // A lamp or a picture that says something only in its tooltip.
    if (widget.inherits("QFrame") && !widget.inherits("QAbstractScrollArea") && !widget.inherits("QLabel"))
        return firstLine(widget.toolTip());
    return {};
}

void install()
{
    // Without an application nothing is installed, and a later call can still succeed.
    if (!qApp || s_watch)
        return;
    s_watch = new ShowWatch;
    s_watch->setParent(qApp);
    qApp->installEventFilter(s_watch);
}

} // namespace VelLox::Gui::SpokenNames
