#pragma once

#include "guilib/widgets/ValidatableToolbarItem.h"

#include <QIcon>

#include <optional>

class QToolButton;

namespace VelLox::Gui {

// The record a toolbar controller makes one item from.
struct ToolbarItemRow
{
    QString identifier;
    // 0 momentary; 1 and 2 keep an on state (push on/off, toggle).
    int buttonType = 0;
    QString label;
    QString toolTip;
    // Resource names under ":/vellox/".
    QString imageName;
    std::optional<QString> alternateImageName;
    std::function<void()> action;
    ValidatableToolbarItem::ValidateFunc validate;
};

// A toolbar item whose view is an image-only button 50 wide and 60 high. Main thread.
class ImageToolbarItem : public ValidatableToolbarItem
{
    Q_OBJECT

public:
    static constexpr QSize ButtonSize{50, 60};
    // Three quarters of the button's fitting height, truncated; the width keeps the image's proportion.
    static QSize scaledImageSize(const QSize& image, int fittingHeight);

    explicit ImageToolbarItem(const QString& identifier, QObject* parent = nullptr);
    // Label, tool tip, images, action and validation from the row.
    static ImageToolbarItem* createWithData(const ToolbarItemRow& row, QObject* parent = nullptr);

    QToolButton* button() const { return m_button; }
    void setButton(QToolButton* button);
    // Both scaled to the button's fitting height; the button keeps its width.
    void setImage(const QIcon& image, const std::optional<QIcon>& alternate);
    const std::optional<QIcon>& alternateImage() const { return m_alternate; }

protected:
    void toolTipChanged() override;

private:
    QToolButton* m_button;
    std::optional<QIcon> m_alternate;
};

} // namespace VelLox::Gui
