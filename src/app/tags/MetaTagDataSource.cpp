/*
 * Lets the two-list editor of the base class, which handles untyped objects, work on OCMetaTag.
 * setTags turns typed pointers into untyped ones, and includedTags turns the chosen ones back. The
 * pointers share the tag objects, so a toggled mandatory flag is changed in the tag itself.
 */
#include "app/tags/MetaTagDataSource.h"

#include "guilib/bridge/NorvikLog.h"

namespace VelLox::App {

using namespace Gui;

namespace {

// A shared_ptr<void> made by this cast shares the original's reference count and deleter, so the
// tag is still destroyed as its own type.
AddRemoveObjects objectsOf(const MetaTagArray& tags)
{
    AddRemoveObjects objects;
    objects.reserve(std::size_t(tags.items().size()));
    for (const OCMetaTagPtr& tag : tags.items())
        objects.push_back(std::static_pointer_cast<void>(tag));
    return objects;
}

// The cast is unchecked: an object put into either list must come from an OCMetaTag pointer, as
// those from objectsOf do.
OCMetaTag* tagOf(const AddRemoveObject& object)
{
    return static_cast<OCMetaTag*>(object.get());
}

} // namespace

const QString& MetaTagDataSource::mandatoryColumn()
{
    static const QString column = QStringLiteral("mandatory");
    return column;
}

MetaTagDataSource::MetaTagDataSource()
{
    m_dataSourceType = TagList;
}

void MetaTagDataSource::setTags(const MetaTagArray& available, const MetaTagArray& selected)
{
    // The base's excluded side holds the available tags and its included side the chosen ones;
    // both are replaced.
    m_excluded = objectsOf(available);
    m_included = objectsOf(selected);
}

MetaTagArray MetaTagDataSource::includedTags() const
{
    QList<OCMetaTagPtr> tags;
    for (const AddRemoveObject& object : m_included)
        tags.append(std::static_pointer_cast<OCMetaTag>(object));
    return MetaTagArray(tags);
}

void MetaTagDataSource::toggleMandatory(int index)
{
    if (index >= 0 && std::size_t(index) < m_included.size())
        tagOf(m_included[std::size_t(index)])->toggleMandatory();
}

bool MetaTagDataSource::isMandatoryAt(int index) const
{
    return index >= 0 && std::size_t(index) < m_included.size() &&
           tagOf(m_included[std::size_t(index)])->isMandatory();
}

QString MetaTagDataSource::getDestForIndex(int index, int column) const
{
    if (column == MandatoryColumn)
        return isMandatoryAt(index) ? QStringLiteral("1") : QStringLiteral("0");
    return AddRemoveDataSource::getDestForIndex(index, column);
}

QString MetaTagDataSource::getDestForIndex(int index, const QString& column) const
{
    NorvikLog(3, "MetaTagDataSource: getDestForIndex {} {}", index, column);
    // An identifier other than the mandatory one maps to column 0, which the numbered overload
    // passes to the base class.
    return getDestForIndex(index, column == mandatoryColumn() ? MandatoryColumn : 0);
}

QString MetaTagDataSource::displayNameForObject(const AddRemoveObject& object) const
{
    return object ? tagOf(object)->displayName() : QString();
}

QString MetaTagDataSource::tagNameOfObject(const AddRemoveObject& object) const
{
    return object ? tagOf(object)->tagName() : QString();
}

} // namespace VelLox::App
