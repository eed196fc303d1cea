#pragma once

#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

namespace VelLox::Gui {
class OCPropertyDef;
}

namespace VelLox::App {

// One row of the grouped tag list: a group heading (or the root) or one value of a tag, with the node's
// children. The row's text document is made on first use and kept.
class TagTreeItem
{
public:
    static constexpr double InitialRightTabStop = 200;
    // Space between the widest title of a node's rows and their values.
    static constexpr double TitleGap = 8;

    static std::unique_ptr<TagTreeItem> itemWithGroup(const QString& name);
    static std::unique_ptr<TagTreeItem> itemWithTag(const Gui::OCPropertyDef& definition, const QString& value);
    ~TagTreeItem();

    QString description() const { return name + QLatin1Char('=') + value; }
    // Measured in the title font on first use, then kept.
    double titleWidth();
    // The row text: the title, one tab, the value wrapped under itself; built on first use.
    QTextDocument* formattedValue();
    void createFormattedValue();

    bool isGroup = false;
    QString tagName;
    QString name;
    QString value;
    double rightTabStop = InitialRightTabStop;

    TagTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<TagTreeItem>> children;
    int row() const;
    int level() const;
    void append(std::unique_ptr<TagTreeItem> child);

private:
    double m_titleWidth = 0;
    std::unique_ptr<QTextDocument> m_formattedString;
};

} // namespace VelLox::App
