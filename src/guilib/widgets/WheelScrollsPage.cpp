/*
 * Sends wheel turns over unfocused pick lists and number fields to the scrolling page around them.
 * keepWheelForScrolling corrects the focus policy of the fields already under the root, then hangs
 * a filter on the application. That filter corrects later fields as they are polished and
 * redirects their wheel events.
 */
#include "guilib/widgets/WheelScrollsPage.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QWheelEvent>

namespace VelLox::Gui {

namespace {

bool takesWheelSteps(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

void withoutWheelFocus(QWidget* field)
{
    // A wheel would otherwise hand the field the focus first, and then step it.
    if (field->focusPolicy() == Qt::WheelFocus)
        field->setFocusPolicy(Qt::StrongFocus);
}

class WheelScrollsPage : public QObject
{
public:
    explicit WheelScrollsPage(QWidget* root) : QObject(root), m_root(root) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish)
            return false;
        // The application filter sees the events of all windows, so anything but a field under the
        // root has to pass through untouched.
        if (!takesWheelSteps(watched) || !m_root)
            return false;
        auto* field = static_cast<QWidget*>(watched);
        if (!m_root->isAncestorOf(field))
            return false;
        // A field added after keepWheelForScrolling ran is corrected here; the event still goes on
        // to the field.
        if (type == QEvent::Polish) {
            withoutWheelFocus(field);
            return false;
        }
        if (field->hasFocus())
            return false;
        // The nearest scrolling ancestor takes the wheel, as if the field were not there.
        for (QWidget* up = field->parentWidget(); up; up = up->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(up);
            if (!area)
                continue;
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* viewport = area->viewport();
            const QPointF at = field->mapTo(viewport, wheel->position());
            QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                              wheel->source());
            QApplication::sendEvent(viewport, &moved);
            break;
        }
        // Qt offers an unaccepted wheel to the parent widgets as well, which would scroll the page
        // a second time. Without a scrolling ancestor the wheel is simply dropped.
        event->accept();
        return true;
    }

private:
    QPointer<QWidget> m_root;
};

} // namespace

void keepWheelForScrolling(QWidget* root)
{
    for (auto* field : root->findChildren<QComboBox*>())
        withoutWheelFocus(field);
    for (auto* field : root->findChildren<QAbstractSpinBox*>())
        withoutWheelFocus(field);
    // The root owns the filter, so it goes when the root does.
    qApp->installEventFilter(new WheelScrollsPage(root));
}

} // namespace VelLox::Gui
