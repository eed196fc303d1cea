#pragma once

#include "guilib/widgets/CustomSplitView.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace VelLox::App {

// The content pane's stack of panel, list and bottom area (control bar over the detail pane). Dragging
// the divider above the bottom area snaps the details open or shut; a new height keeps the bottom area's
// share; the divider positions are kept in the user defaults. Its dividers are one point of the panel
// divider colour. Main thread.
class DetailSplitView : public Gui::CustomSplitView
{
    Q_OBJECT

public:
    static constexpr int Thickness = 1;
    // Where the divider positions are kept (the interface reset removes every key with this prefix).
    static QString autosaveKey();

    explicit DetailSplitView(QWidget* parent = nullptr);

    // Restores the positions saved there and saves each later move.
    void setDefaults(Platform::UserDefaults* defaults);
    void setBarHeight(int height) { m_barHeight = height; }
    int barHeight() const { return m_barHeight; }
    // The detail pane's own smallest useful height.
    void setDetailFittingHeight(std::function<int()> height) { m_detailFittingHeight = std::move(height); }

    // Divider 1 (list above, bottom area below), from the splitter's top.
    int dividerPosition() const;
    void setDividerPosition(int position);
    int closedPosition() const;
    // Where divider 1 stood when the positions were saved with the details open; none when they were saved
    // closed or not at all. Read from what was saved: before its first layout the splitter's own sizes
    // are not yet the saved ones.
    std::optional<int> savedOpenDividerPosition() const;
    // Off while the positions are set for a start that should not replace what was saved.
    void setSaving(bool saving) { m_saving = saving; }
    // The panel's height until the splitter is first drawn, the list taking the rest. Before its first
    // layout the splitter squeezes what it is given into its default height, and a window still settling
    // resizes it again: a pane built in the background (a tab restored at sign-in) would open with its panel
    // and list sharing out the room.
    void setPanelHeightUntilDrawn(int height);

    // A drag of divider 1 to `proposed`, as the handle does it: snapped, and the details shown or hidden.
    void dragDivider(int proposed);

Q_SIGNALS:
    void detailsVisibilityChanged(bool visible);

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void save();
    int listTop() const;

    QPointer<Platform::UserDefaults> m_defaults;
    int m_barHeight = 32;
    bool m_saving = true;
    bool m_drawn = false;
    std::optional<int> m_panelHeightUntilDrawn;
    std::function<int()> m_detailFittingHeight;
};

} // namespace VelLox::App
