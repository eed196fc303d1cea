#pragma once

#include "guilib/widgets/TableDataCell.h"

#include <QVariant>

#include <array>
#include <memory>

namespace VelLox::Gui {

// One row of a tag-value table: up to ten cells by column number, the owner's objects and the row's
// validity (valid until first validated).
class TableDataRow
{
public:
    static constexpr int CellCount = 10;
    static constexpr int DefaultMultilineHeight = 50;

    TableDataRow() = default;
    explicit TableDataRow(TableViewWithPopup* parentView);

    TableViewWithPopup* parentView() const;
    void setParentView(TableViewWithPopup* view);
    // What the owner binds to the row (the import window keeps its question's element here).
    const QVariant& xmlElement() const { return m_xmlElement; }
    void setXmlElement(const QVariant& element) { m_xmlElement = element; }
    const QVariant& object() const { return m_object; }
    void setObject(const QVariant& object) { m_object = object; }
    bool isValid() const { return m_isValid; }
    void setIsValid(bool valid) { m_isValid = valid; }
    // For the owner's validators; the table does not read it.
    bool isMandatory() const { return m_isMandatory; }
    void setIsMandatory(bool mandatory) { m_isMandatory = mandatory; }
    bool canbeMultiline() const { return m_canbeMultiline; }
    void setCanbeMultiline(bool multiline) { m_canbeMultiline = multiline; }
    int multilineHeight() const { return m_multilineHeight; }
    void setMultilineHeight(int height) { m_multilineHeight = height; }

    // Null for an empty slot or a number out of range.
    std::shared_ptr<TableDataCell> getCell(int column) const;
    void setCell(std::shared_ptr<TableDataCell> cell, int column);

    // Runs the value cell's (cell 1) validator; answers whether the validity changed. A change while
    // the table edits reloads only that row's third column, else the whole table.
    bool determineValidity(TableViewWithPopup* table);

private:
    QPointer<TableViewWithPopup> m_parentView;
    QVariant m_xmlElement;
    QVariant m_object;
    bool m_isValid = true;
    bool m_isMandatory = false;
    std::array<std::shared_ptr<TableDataCell>, CellCount> m_cells;
    bool m_canbeMultiline = false;
    int m_multilineHeight = DefaultMultilineHeight;
};

} // namespace VelLox::Gui
