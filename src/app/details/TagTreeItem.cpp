/*
 * Holds the rows of the tag list as a tree and lays out the text of each. A parent owns its
 * children and each child points back with a plain pointer, which append() sets and row() and
 * level() rely on. Title width and text document are computed on demand and kept, so name, value
 * and rightTabStop should be final before formattedValue() is first called; createFormattedValue()
 * builds the document afresh.
 */
#include "app/details/TagTreeItem.h"

#include "app/details/DetailColours.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/model/OCPropertyDef.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace VelLox::App {

using Gui::VelLoxStyle;

std::unique_ptr<TagTreeItem> TagTreeItem::itemWithGroup(const QString& name)
{
    auto item = std::make_unique<TagTreeItem>();
    item->isGroup = true;
    item->name = name;
    return item;
}

std::unique_ptr<TagTreeItem> TagTreeItem::itemWithTag(const Gui::OCPropertyDef& definition, const QString& value)
{
    auto item = std::make_unique<TagTreeItem>();
    item->tagName = definition.tagName();
    item->name = definition.displayName();
    item->value = value;
    return item;
}

// Defined here because the unique_ptr needs the full QTextDocument type to delete it, and the
// header only declares it.
TagTreeItem::~TagTreeItem() = default;

int TagTreeItem::row() const
{
    if (!parent)
        return 0;
    // A linear search, so the cost grows with the number of siblings. The root, having no parent,
    // reports 0.
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return int(i);
    return 0;
}

int TagTreeItem::level() const
{
    // Starts at -1 because the root is not shown: the root is -1, its children 0, their children
    // 1.
    int level = -1;
    for (const TagTreeItem* item = parent; item; item = item->parent)
        ++level;
    return level;
}

void TagTreeItem::append(std::unique_ptr<TagTreeItem> child)
{
    // Must come before the move, which leaves child null.
    child->parent = this;
    children.push_back(std::move(child));
}

double TagTreeItem::titleWidth()
{
    if (m_titleWidth == 0)
        m_titleWidth = std::ceil(QFontMetricsF(VelLoxStyle::detailTagTitleFont()).horizontalAdvance(name));
    return m_titleWidth;
}

QTextDocument* TagTreeItem::formattedValue()
{
    if (!m_formattedString)
        createFormattedValue();
    return m_formattedString.get();
}

void TagTreeItem::createFormattedValue()
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    block.setTopMargin(0);
    block.setBottomMargin(0);
    QTextCharFormat title;
    title.setFont(isGroup ? VelLoxStyle::detailTagGroupFont() : VelLoxStyle::detailTagTitleFont());
    const QPalette palette = QGuiApplication::palette();
    title.setForeground(isGroup ? DetailColours::value(palette) : DetailColours::title(palette));
    if (!isGroup) {
        // The title stands left, the value starts at the tab stop and its wrapped lines stay there.
        const double tab = rightTabStop + TitleGap;
        // With the initial stop of 200 and a gap of 8 the tab is 208: the margin moves the whole
        // block to 208, the negative indent brings the first line back to 0, and the tab character
        // jumps to 208 again.
        block.setLeftMargin(tab);
        block.setTextIndent(-tab);
        block.setTabPositions({QTextOption::Tab(tab, QTextOption::LeftTab)});
    }
    cursor.setBlockFormat(block);
    // Text goes in as text: a value is never read as markup.
    cursor.insertText(isGroup ? name : name + QLatin1Char('\t'), title);
    if (!isGroup && !value.isEmpty()) {
        QTextCharFormat info;
        info.setFont(VelLoxStyle::detailTagInfoFont());
        info.setForeground(DetailColours::value(palette));
        // Line breaks of a value stay inside the one block.
        cursor.insertText(QString(value).replace(QLatin1Char('\n'), QChar::LineSeparator), info);
    }
    m_formattedString = std::move(document);
}

} // namespace VelLox::App
