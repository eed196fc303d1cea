#include "app/tags/MetaTagDataSource.h"

#include "guilib/bridge/NorvikLog.h"

namespace VelLox::App {

using namespace Gui;

namespace {

class MetaTagElement : public AddRemoveElement
{
public:
    explicit MetaTagElement(OCMetaTagPtr tag) : m_tag(std::move(tag)) {}
    QString description() const override { return m_tag->displayName(); }
    QString tagName() const override { return m_tag->tagName(); }
    const OCMetaTagPtr& tag() const { return m_tag; }

private:
    OCMetaTagPtr m_tag;
};

QList<AddRemoveElementPtr> wrap(const MetaTagArray& tags)
{
    QList<AddRemoveElementPtr> elements;
    for (const OCMetaTagPtr& tag : tags.items())
        elements.append(std::make_shared<MetaTagElement>(tag));
    return elements;
}

const OCMetaTagPtr& tagOf(const AddRemoveElementPtr& element)
{
    return static_cast<const MetaTagElement&>(*element).tag();
}

} // namespace

const QString& MetaTagDataSource::mandatoryColumn()
{
    static const QString column = QStringLiteral("mandatory");
    return column;
}

MetaTagDataSource::MetaTagDataSource()
{
    setDataSourceType(TagList);
}

void MetaTagDataSource::setTags(const MetaTagArray& available, const MetaTagArray& selected)
{
    m_excluded = wrap(available);
    m_included = wrap(selected);
}

MetaTagArray MetaTagDataSource::includedTags() const
{
    QList<OCMetaTagPtr> tags;
    for (const AddRemoveElementPtr& element : m_included)
        tags.append(tagOf(element));
    return MetaTagArray(tags);
}

void MetaTagDataSource::toggleMandatory(int index)
{
    if (index >= 0 && index < m_included.size())
        tagOf(m_included.at(index))->toggleMandatory();
}

bool MetaTagDataSource::isMandatoryAt(int index) const
{
    return index >= 0 && index < m_included.size() && tagOf(m_included.at(index))->isMandatory();
}

QString MetaTagDataSource::getDestForIndex(int index, const QString& column) const
{
    NorvikLog(3, "MetaTagDataSource: getDestForIndex {} {}", index, column);
    if (column == mandatoryColumn())
        return isMandatoryAt(index) ? QStringLiteral("1") : QStringLiteral("0");
    return AddRemoveDataSource::getDestForIndex(index, column);
}

} // namespace VelLox::App
