#pragma once

#include "guilib/model/CircleView.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace VelLox::App {

// One line of the common tag list: a title and a value view, measured once when made.
class CommonTagViewLine
{
public:
    virtual ~CommonTagViewLine() = default;
    virtual double titleHeightForWidth(double width) const = 0;
    virtual double valueHeightForWidth(double width) const = 0;
    virtual QWidget* valueView() = 0;
    virtual QWidget* titleView() = 0;
    virtual bool hasTitle() const = 0;
    virtual bool hasValue() const = 0;
    virtual double titleWidth() const = 0;
    virtual double valueWidth() const = 0;
};

// The width a label's text needs on one line per line break it holds.
double textWidthOf(const QLabel* field);

// A plain title and value.
class CommonTagPropertyLine : public CommonTagViewLine
{
public:
    // Either field may be null.
    CommonTagPropertyLine(QLabel* title, QLabel* value);

    double titleHeightForWidth(double width) const override;
    double valueHeightForWidth(double width) const override;
    QWidget* valueView() override;
    QWidget* titleView() override;
    bool hasTitle() const override;
    bool hasValue() const override;
    double titleWidth() const override { return m_titleWidth; }
    double valueWidth() const override { return m_valueWidth; }

    QLabel* title() const { return m_title; }
    QLabel* value() const { return m_value; }

private:
    QLabel* m_title;
    QLabel* m_value;
    double m_titleWidth;
    double m_valueWidth;
};

// A status: the value followed by a coloured dot.
class CommonTagStatusLine : public CommonTagPropertyLine
{
public:
    using CommonTagPropertyLine::CommonTagPropertyLine;

    // The value and the dot, made on first use.
    QWidget* valueView() override;
    double valueHeightForWidth(double width) const override;
    QColor color() const;
    void setColor(const QColor& color);
    Gui::CircleView* statusView() const { return m_statusView; }

private:
    QPointer<QWidget> m_view;
    QPointer<Gui::CircleView> m_statusView;
};

// The view of an attachment line: a pointing hand over it.
class TagAttachmentView : public QWidget
{
    Q_OBJECT

public:
    explicit TagAttachmentView(QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// Catches a click (press and release inside) on an attachment view and calls its action with itself.
class AttachmentGestureRecognizer : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(AttachmentGestureRecognizer*)>;

    AttachmentGestureRecognizer(QWidget* view, Action action, const QString& filename);

    const QString& filename() const { return m_filename; }
    void setFilename(const QString& filename) { m_filename = filename; }
    QWidget* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    Action m_action;
    QString m_filename;
    bool m_pressed = false;
};

// An e-mail attachment: its icon and file name, no title.
class CommonTagAttachmentLine : public CommonTagViewLine
{
public:
    CommonTagAttachmentLine(QLabel* nameTextField, const QIcon& icon);

    double titleHeightForWidth(double) const override { return 0; }
    double valueHeightForWidth(double width) const override;
    QWidget* valueView() override { return m_view; }
    QWidget* titleView() override { return nullptr; }
    bool hasTitle() const override { return false; }
    bool hasValue() const override { return true; }
    double titleWidth() const override { return 0; }
    double valueWidth() const override;

    TagAttachmentView* view() const { return m_view; }
    QLabel* nameTextField() const { return m_nameTextField; }
    QLabel* iconView() const { return m_iconView; }

private:
    TagAttachmentView* m_view;
    QLabel* m_nameTextField;
    QLabel* m_iconView;
};

} // namespace VelLox::App
