/*
 * Builds outline nodes from a name plus a text or an object, and orders nodes by name without
 * regard to case.
 */
#include "guilib/model/TreeData.h"

namespace VelLox::Gui {

namespace {
constexpr int UnlimitedLines = 99;
}

TreeData TreeData::treeDataFromName(const QString& name, const QString& value, int maxLines)
{
    QString shown = value;
    shown.replace(QChar(0x2028), u'|');
    shown.replace(u'\n', u'|');
    const int lines = maxLines <= 0 ? UnlimitedLines : maxLines;
    qsizetype from = 0;
    // With maxLines 3, "a\nb\nc\nd" is first flattened to "a|b|c|d", then two bars turn back into
    // breaks: "a\nb\nc|d". A bar that the value held from the start counts too.
    for (int turned = 0; turned < lines - 1; ++turned) {
        const qsizetype bar = shown.indexOf(u'|', from);
        if (bar < 0)
            break;
        shown[bar] = u'\n';
        from = bar + 1;
    }
    TreeData node;
    node.m_name = name;
    node.m_value = shown;
    return node;
}

TreeData TreeData::treeDataFromName(const QString& name, const QVariant& object)
{
    TreeData node;
    node.m_name = name;
    node.m_object = object;
    return node;
}

int TreeData::caseInsensitiveCompare(const TreeData& other) const
{
    const int order = QString::compare(m_name, other.m_name, Qt::CaseInsensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace VelLox::Gui
