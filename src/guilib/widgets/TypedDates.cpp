#include "guilib/widgets/TypedDates.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>

#include <optional>

namespace VelLox::Gui {

namespace {

class TypedDateFilter : public QObject
{
public:
    explicit TypedDateFilter(QDateTimeEdit* edit) : QObject(edit), m_edit(edit) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A form with a two-digit year is left to the field: its century cannot be typed.
        if (watched != m_edit || !m_edit->displayFormat().contains(QLatin1String("yyyy")))
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            m_typed.reset();
            return false;
        case QEvent::FocusOut:
            finish();
            return false;
        case QEvent::KeyPress:
            return keyPressed(*static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    bool keyPressed(const QKeyEvent& key)
    {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (key.key() == Qt::Key_Backspace && m_typed && modifiers == Qt::NoModifier) {
            m_typed->chop(1);
            show();
            return true;
        }
        const QString text = key.text();
        const bool typing = modifiers == Qt::NoModifier && text.size() == 1 && text.front().isPrint() &&
                            !text.front().isSpace();
        if (!typing) {
            // Return and Tab take what was typed before they act; any other key edits as the field does.
            finish();
            return false;
        }
        QLineEdit* line = m_edit->findChild<QLineEdit*>();
        if (!line)
            return false;
        if (!m_typed) {
            // Typing overwrites the shown date from where it starts: a selected part, the cursor, or the
            // beginning when all is selected or the cursor stands at the end.
            const QString shown = line->text();
            const bool all = line->hasSelectedText() && line->selectedText() == shown;
            m_start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            if (all || m_start >= shown.size())
                m_start = 0;
            m_shown = shown;
            m_typed = QString();
        }
        *m_typed += text;
        const QString candidate = typedText();
        const QDate date = QDate::fromString(candidate, m_edit->displayFormat());
        if (date.isValid() && date.toString(m_edit->displayFormat()) == candidate)
            m_edit->setDate(date);
        show();
        return true;
    }
    // The shown date with what was typed written over it.
    QString typedText() const
    {
        return m_shown.left(m_start) + *m_typed + m_shown.mid(m_start + m_typed->size());
    }
    void show()
    {
        if (QLineEdit* line = m_edit->findChild<QLineEdit*>()) {
            line->setText(typedText());
            line->setCursorPosition(static_cast<int>(m_start + m_typed->size()));
        }
    }
    // A date typed without its leading zeros ("2027-1-5") is taken once the typing ends; anything else
    // leaves the field at its date.
    void finish()
    {
        if (!m_typed)
            return;
        const QString candidate = typedText();
        const QString typed = *m_typed;
        m_typed.reset();
        QDate date = QDate::fromString(candidate, m_edit->displayFormat());
        if (!date.isValid())
            date = QDate::fromString(typed, m_edit->displayFormat());
        m_edit->setDate(date.isValid() ? date : m_edit->date());
    }

    QDateTimeEdit* m_edit;
    std::optional<QString> m_typed;
    QString m_shown;
    qsizetype m_start = 0;
};

} // namespace

void takeTypedDates(QDateTimeEdit* edit)
{
    if (edit)
        edit->installEventFilter(new TypedDateFilter(edit));
}

} // namespace VelLox::Gui
