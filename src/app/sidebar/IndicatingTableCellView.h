#pragma once

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace VelLox::Gui {
class ChangedIndicator;
class ElidingLabel;
class NumberIndicatorRoundedRect;
} // namespace VelLox::Gui

namespace VelLox::App {

// A sidebar row: caption with an optional image and, at the right, a total badge, a changed badge or a
// changed-status dot, by style. Main thread.
class IndicatingTableCellView : public QWidget
{
    Q_OBJECT

public:
    enum Style : int { Plain = 0, Folder = 1, Document = 2, SharedDocument = 3 };
    static constexpr int BadgeHeight = 16;
    static constexpr int BadgeGap = 3;
    static constexpr int DotSize = 8;

    explicit IndicatingTableCellView(QWidget* parent = nullptr);

    QString stringValue() const;
    void setStringValue(const QString& text);
    // Null removes the image view; an image again makes a new one.
    void setImage(const QIcon& image);
    QIcon image() const { return m_image; }
    QLabel* imageView() const { return m_imageView; }
    QWidget* textField() const;

    int style() const { return m_style; }
    // Takes effect at the next layout.
    void setStyle(int style);
    std::int64_t totalCount() const { return m_totalCount; }
    void setTotalCount(std::int64_t count);
    std::int64_t changedCount() const { return m_changedCount; }
    void setChangedCount(std::int64_t count);
    void setTotalTooltip(const QString& tooltip);
    void setChangedTooltip(const QString& tooltip);
    QString totalTooltip() const { return m_totalTooltip; }
    QString changedTooltip() const { return m_changedTooltip; }

    Gui::NumberIndicatorRoundedRect* totalCountIndicator() const { return m_totalCountIndicator; }
    Gui::NumberIndicatorRoundedRect* changedCountIndicator() const { return m_changedCountIndicator; }
    Gui::ChangedIndicator* changedStatusIndicator() const { return m_changedStatusIndicator; }

    // Places the caption and image, then the badges or the dot by style.
    void layoutContents();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_style = Folder;
    std::int64_t m_totalCount = 0;
    std::int64_t m_changedCount = 0;
    QString m_totalTooltip;
    QString m_changedTooltip;
    QIcon m_image;
    Gui::ElidingLabel* m_caption = nullptr;
    QPointer<QLabel> m_imageView;
    Gui::NumberIndicatorRoundedRect* m_totalCountIndicator = nullptr;
    Gui::NumberIndicatorRoundedRect* m_changedCountIndicator = nullptr;
    Gui::ChangedIndicator* m_changedStatusIndicator = nullptr;
};

} // namespace VelLox::App
