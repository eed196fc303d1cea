#pragma once

#include <QString>
#include <QVariant>

namespace VelLox::Gui {

// A named node of an outline view: a label, a display value, a check-box state, the object it stands for
// and whether its children are still a placeholder, read when the node is expanded.
class TreeData
{
public:
    // A value node. Line breaks show as "|" except the first maxLines - 1 of them, so a long value keeps
    // a bounded height; maxLines is the maxLinesShownInDetails preference, 0 or less counting as 99.
    static TreeData treeDataFromName(const QString& name, const QString& value, int maxLines);
    // An object node; its value is empty.
    static TreeData treeDataFromName(const QString& name, const QVariant& object);

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QString& value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    const QVariant& object() const { return m_object; }
    void setObject(const QVariant& object) { m_object = object; }
    bool boolean() const { return m_boolean; }
    void setBoolean(bool boolean) { m_boolean = boolean; }
    bool dummyChildren() const { return m_dummyChildren; }
    void setDummyChildren(bool dummyChildren) { m_dummyChildren = dummyChildren; }

    int caseInsensitiveCompare(const TreeData& other) const;

private:
    QString m_name;
    QString m_value = QStringLiteral("");
    QVariant m_object;
    bool m_boolean = false;
    bool m_dummyChildren = false;
};

} // namespace VelLox::Gui
