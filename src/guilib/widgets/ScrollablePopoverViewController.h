#pragma once

#include "guilib/widgets/FlippedView.h"

#include <QDate>
#include <QIcon>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QLineEdit;

namespace VelLox::Gui {

class DatePickerWithPopup;
class HiliteButton;

// The scrolling content of small popovers listing things top-down: section headers with an icon,
// clickable detail rows, labelled input rows and buttons. The owner sets the width, clears, adds rows,
// sizes its popup window to the width and getHeight, and picks the window (a quick search's must leave
// the keyboard in its field). Main thread.
class ScrollablePopoverViewController : public QWidget
{
    Q_OBJECT

public:
    using Action = std::function<void(QObject* sender)>;

    static constexpr int DefaultWidth = 400;
    static constexpr int MaximumHeight = 700;
    static constexpr int HeaderHeight = 30;
    static constexpr int DetailHeight = 25;
    static constexpr int PromptHeight = 35;
    static constexpr int ButtonHeight = 35;
    // Where rows start after clear.
    static constexpr int TopMargin = 5;

    static bool isAvailable() { return true; }

    explicit ScrollablePopoverViewController(QWidget* parent = nullptr);

    void setWidth(int width) { m_width = width; }
    int width() const { return m_width; }
    // Removes every row; the first row then starts 5 points down.
    void clear();
    // Sizes the rows' view to the width and the rows' height, and answers that height, at most 700.
    int getHeight();
    // The target of every button made afterwards that has no action of its own; `target` keeps it alive.
    void setHandler(Action handler, QObject* target);
    bool keepOpen() const { return m_keepOpen; }
    void setKeepOpen(bool keep) { m_keepOpen = keep; }
    bool isFlipped() const { return true; }

    void addHeader(const QString& title, const QString& imageName = {});
    void addDetails(const QString& title, const QString& imageName, Action action, const QString& identifier);
    void addDetails(const QString& title, const QIcon& image, Action action, const QString& identifier);
    // `help` with "|" as line breaks becomes the control's tooltip; the control keeps its frame.
    void addPrompt(const QString& prompt, QWidget* control, const QString& help);
    void addButton(const QString& title, Action action);

    static QComboBox* controlForChoices(const QStringList& choices, const QString& value);
    static DatePickerWithPopup* controlForDate(const QDate& date);
    static QLineEdit* controlForText(const QString& text, const QString& placeholder);

    FlippedView* documentView() const { return m_documentView; }
    QScrollArea* scrollView() const { return m_scrollView; }
    // The y of the next row, which is the content's height so far.
    int contentHeight() const { return m_height; }

private:
    FlippedView* makeRow(int height);
    HiliteButton* makeButtonWithFrame(QWidget* row, const QRect& frame, const QString& title,
                                      const QIcon& image, Action action);
    QFrame* makeHorizontalLineWithFrame(QWidget* row, const QRect& frame);

    QPointer<QScrollArea> m_scrollView;
    QPointer<FlippedView> m_documentView;
    Action m_handler;
    QPointer<QObject> m_target;
    int m_width = DefaultWidth;
    int m_height = 0;
    bool m_keepOpen = false;
};

} // namespace VelLox::Gui
