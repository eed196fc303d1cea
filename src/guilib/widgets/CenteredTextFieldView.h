#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace VelLox::Gui {

// A single-line read-only text, middle-truncated, centred vertically in its cell; the full text shows as
// a tooltip when cut.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_fullText;
};

// A cell view of a content column: the text alone. Built in code, so createFromNib never answers null.
class CenteredTextFieldView : public QWidget
{
    Q_OBJECT

public:
    static CenteredTextFieldView* createFromNib(QWidget* parent = nullptr);
    ElidingLabel* textField() const { return m_textField; }

protected:
    explicit CenteredTextFieldView(QWidget* parent);
    QPointer<ElidingLabel> m_textField;
};

// The same with an image before the text.
class CenteredImageTextFieldView : public CenteredTextFieldView
{
    Q_OBJECT

public:
    static CenteredImageTextFieldView* createFromNib(QWidget* parent = nullptr);
    QLabel* imageView() const { return m_imageView; }

private:
    explicit CenteredImageTextFieldView(QWidget* parent);
    QPointer<QLabel> m_imageView;
};

} // namespace VelLox::Gui
