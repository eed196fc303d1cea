#pragma once

#include <QFrame>
#include <QPointer>

#include <QToolButton>

namespace VelLox::Gui {

// A rounded box of two adjoining image buttons: the plain form of an action on the left, the
// footer-stamped form on the right. Both report to one slot; the sender's "tag" property (0 or 1) tells
// them apart. Main thread.
class HistoryDialogDoubleButton : public QFrame
{
    Q_OBJECT

public:
    // The box's background, and the border of a disabled second part.
    static QColor boxColor();
    // The background of a disabled part.
    static QColor disabledPartColor();

    // Built in code: never null.
    static HistoryDialogDoubleButton* loadWithNib(QWidget* parent = nullptr);
    // Images are resource names under ":/vellox/". `receiver`'s `member` (a slot) gets both clicks.
    static HistoryDialogDoubleButton*
    createDoubleButtonWithToolTip(const QString& toolTip1, const QString& imageName1, const QString& toolTip2,
                                  const QString& imageName2, QObject* receiver, const char* member,
                                  QWidget* parent = nullptr);

    void setEnabledFirst(bool enabled);
    void setEnabledSecond(bool enabled);

    QToolButton* firstButton() const { return m_firstButton; }
    QToolButton* secondButton() const { return m_secondButton; }
    QWidget* firstBackgroundView() const { return m_firstBackgroundView; }
    QWidget* secondBackgroundView() const { return m_secondBackgroundView; }
    QColor borderColor() const { return m_borderColor; }
    // The room between the two parts.
    int centerConstraint() const { return m_center; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit HistoryDialogDoubleButton(QWidget* parent);
    static void setBackground(QWidget* view, const QColor& colour);

    QPointer<QToolButton> m_firstButton;
    QPointer<QToolButton> m_secondButton;
    QPointer<QWidget> m_firstBackgroundView;
    QPointer<QWidget> m_secondBackgroundView;
    QColor m_borderColor;
    int m_center = 0;
};

} // namespace VelLox::Gui
