#pragma once

#include "app/details/CommonTagLines.h"
#include "app/details/PropertySnapshot.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/model/PropertyDefArray.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace VelLox::Gui {
class GuiDavClient;
class QuickLookController;
} // namespace VelLox::Gui

namespace VelLox::App {

class AttachmentGestureRecognizer;

// What the details tab's views ask of the detail pane.
using QuickLookSource = std::function<Gui::QuickLookController*()>;

// The upper view of the details tab: a two-column list of titles and values built once from the object's
// properties, laid out by frame for the view's width, with a fixed height that follows width changes only.
// Remembers the tag names it dealt with so that the list below can leave them out. Titles and values are
// plain text (server text never becomes rich text) that the mouse can select. Main thread.
class DetailCommonTagViewBase : public QObject
{
    Q_OBJECT

public:
    static constexpr double LeftMargin = 28;
    static constexpr double ColumnGap = 8;
    static constexpr double RightMargin = 12;
    static constexpr double TopMargin = 12;
    static constexpr double RowGap = 8;
    static constexpr double EmptyHeight = 24;
    static constexpr double Indent = 24;

    DetailCommonTagViewBase(Gui::GuiDavClient* davClient, const Gui::GuiDavObjectPtr& davObject,
                            QuickLookSource delegate, QObject* parent = nullptr);
    ~DetailCommonTagViewBase() override;

    // Made and filled on first use.
    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }

    void addLine(std::unique_ptr<CommonTagViewLine> line);
    // No value (nullopt): a heading that spans both columns.
    void addTitle(const QString& title, const std::optional<QString>& value, bool isIndented);
    void addStatus(const QString& title, const QString& value, const QColor& color);
    void addAttachment(const QString& filename);
    void addLineForProperty(const std::string& property, const QString& title, bool isIndented);
    void addLineForProperty(const std::string& property) { addLineForProperty(property, QString(), false); }
    void addSection(const QString& title, const std::function<bool(const Gui::OCPropertyDef&)>& filter);
    QLabel* createTextField() const;
    QLabel* createSingleLineTextField() const;

    // Places the lines for the width and answers the height the view needs.
    double layoutForWidth(double width);
    void updateViewConstraints();
    void onFrameSizeChanged();

    bool isEmail() const;
    virtual bool containsTag(const QString& tagName) const { return m_tagNames.contains(tagName); }
    void onClickAttachment(AttachmentGestureRecognizer* recognizer);

    Gui::GuiDavClient* davClient() const { return m_davClient; }
    const Gui::GuiDavObjectPtr& davObject() const { return m_davObject; }
    QSet<QString>& tagNames() { return m_tagNames; }
    double expandedHeight() const { return m_expandedHeight; }
    int heightConstraint() const;
    const std::vector<std::unique_ptr<CommonTagViewLine>>& lines() const { return m_lines; }
    // The connection's definitions, read once per view.
    const Gui::PropertyDefArray& tagList();
    // Adds a name to the ones reported as dealt with, without a line.
    void hide(const std::string& property);

protected:
    // The subclass hook that adds the lines.
    virtual void addContent() {}
    QString rawText(const std::string& property) const;
    bool hasProperty(const std::string& property) const;

private:
    void loadView();
    void addConstraints();

    Gui::GuiDavClient* m_davClient;
    Gui::GuiDavObjectPtr m_davObject;
    QuickLookSource m_delegate;
    QPointer<QWidget> m_view;
    double m_lastWidth = 0;
    double m_expandedHeight = 0;
    QSet<QString> m_tagNames;
    std::vector<std::unique_ptr<CommonTagViewLine>> m_lines;
    std::optional<Gui::PropertyDefArray> m_tagList;
};

// The common facts of a document or a document version.
class DocumentDetailCommonTagView : public DetailCommonTagViewBase
{
    Q_OBJECT

public:
    using DetailCommonTagViewBase::DetailCommonTagViewBase;

protected:
    void addContent() override;
};

} // namespace VelLox::App
