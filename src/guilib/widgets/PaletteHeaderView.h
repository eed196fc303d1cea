#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace VelLox::Gui {

class ElidingLabel;

// A palette section's header line: a disclosure button and the title. State 1 open, 0 closed, kept in
// the button. Main thread.
class PaletteHeaderView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Height = 20;
    static constexpr int Margin = 8;

    PaletteHeaderView(const QString& title, int state, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    // Called with the new state after a click.
    void setToggle(std::function<void(int)> toggle) { m_toggle = std::move(toggle); }
    int state() const;
    void setState(int state);
    QToolButton* showHideButton() const;
    ElidingLabel* titleField() const;
    void onShowHide();

private:
    QString m_title;
    std::function<void(int)> m_toggle;
    QToolButton* m_showHideButton;
    ElidingLabel* m_titleField;
};

} // namespace VelLox::Gui
