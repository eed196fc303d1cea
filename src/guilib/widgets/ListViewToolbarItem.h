#pragma once

#include "guilib/widgets/ImageToolbarItem.h"

class QTimer;

namespace VelLox::Gui {

// What a list toolbar item needs of the main window; the application shell implements it.
class ListViewToolbarItemController
{
public:
    virtual ~ListViewToolbarItemController() = default;
    virtual bool isConnected() const = 0;
    virtual QWidget* window() const = 0;
};

// A toggle toolbar item that opens a list beside itself (the list is the subclass's) and lights up for a
// second when something was added to the list. Main thread.
class ListViewToolbarItem : public ImageToolbarItem
{
    Q_OBJECT

public:
    static constexpr int HighlightMilliseconds = 1000;

    // `controller` is held without ownership; the main window outlives its toolbar.
    ListViewToolbarItem(const QString& identifier, ListViewToolbarItemController* controller,
                        QObject* parent = nullptr);
    ~ListViewToolbarItem() override;

    virtual void showListNearView(QWidget*) {}
    virtual bool isListVisible() const { return false; }
    virtual bool canEnable() const { return false; }

    // From the overflow menu (a QAction sender) the list shows near the window's content, else near the
    // button.
    void onClick(QObject* sender);
    void validate() override;
    bool validateMenuItem() const;
    void onItemAdded();
    void cancelHighlight();
    void cancelTimer();
    bool highlight() const { return m_highlight; }
    bool isTimerRunning() const { return m_highlightTimer != nullptr; }

private:
    ListViewToolbarItemController* m_controller;
    bool m_highlight = false;
    QTimer* m_highlightTimer = nullptr;
};

} // namespace VelLox::Gui
