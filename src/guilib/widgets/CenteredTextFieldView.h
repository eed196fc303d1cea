#pragma once

#include "guilib/widgets/ElidingLabel.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace VelLox::Gui {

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
