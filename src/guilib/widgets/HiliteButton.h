#pragma once

#include <QFont>
#include <QPushButton>

#include <optional>

namespace VelLox::Gui {

// A link-like flat button that turns bold under the pointer and shortens its title to a width (the
// popover's entries). Only the first line of a title is kept; "..." marks the rest. Main thread.
class HiliteButton : public QPushButton
{
    Q_OBJECT

public:
    // What a shortened (or multi-line) title ends with, and what pads every title once a width is set.
    static const QString& ellipsisTail();
    static const QString& padding();

    explicit HiliteButton(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& storedTitle() const { return m_title; }
    bool isMultiLine() const { return m_multiLine; }
    // The widest the title may make the button; 0 or less: unlimited. Hides QWidget's maximum width,
    // which stays unlimited.
    void setMaximumWidth(int width);
    int maximumTitleWidth() const { return m_maximumWidth; }
    const std::optional<QFont>& originalFont() const { return m_originalFont; }
    // Bold, as under the pointer: also for the entry the keys have reached.
    void setHilited(bool hilited);
    bool isHilited() const { return m_originalFont.has_value(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void shorten();

    QString m_title;
    bool m_multiLine = false;
    int m_maximumWidth = 0;
    std::optional<QFont> m_originalFont;
};

} // namespace VelLox::Gui
