/*
 * Copies an object's property readers into a hash by name, then serves them as raw or formatted
 * texts without going back to the object. The constructor does all the collecting; the queries
 * only read, so later changes to the object's property list do not show here.
 */
#include "app/details/PropertySnapshot.h"

#include "common/IStructuredReader.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/OCUtils.h"

#include <mutex>

namespace VelLox::App {

PropertySnapshot::PropertySnapshot(const Gui::GuiDavObjectPtr& object)
{
    const auto core = object ? object->davObject() : nullptr;
    if (!core)
        return;
    // Only names and reader pointers are gathered under the lock; string conversion and hashing
    // wait until it is released.
    std::vector<std::pair<std::string, Reader>> copied;
    {
        std::lock_guard lock(core->propertyMutex());
        const auto& properties = core->getProperties();
        copied.reserve(properties.size());
        for (const auto& [name, value] : properties)
            copied.emplace_back(name.str(), value.reader(name));
    }
    for (auto& [name, reader] : copied) {
        const QString key = Gui::OCUtils::stringToNSString(name);
        auto& values = m_values[key];
        // Tested before the value is added, so a name is listed at its first value only: a, b, a
        // gives the names a, b and two values under a.
        if (values.empty())
            m_names.append(key);
        values.push_back(std::move(reader));
    }
}

QStringList PropertySnapshot::rawValues(const QString& name) const
{
    QStringList texts;
    const auto found = m_values.constFind(name);
    if (found == m_values.constEnd())
        return texts;
    for (const Reader& reader : *found) {
        // A missing or throwing reader still adds an empty text, which keeps the list as long as
        // the stored values and in step with them.
        try {
            texts.append(reader ? Gui::OCUtils::stringToNSString(reader->getUtf8()) : QString());
        } catch (const std::exception&) {
            texts.append(QString());
        }
    }
    return texts;
}

std::optional<QStringList> PropertySnapshot::formatted(const Gui::OCPropertyDef& definition,
                                                       Gui::GuiDavClient* connection) const
{
    const auto core = definition.metaTagDef();
    const auto found = m_values.constFind(definition.tagName());
    // A tag the object does not have gives nullopt, not an empty list.
    if (!core || found == m_values.constEnd())
        return std::nullopt;
    const std::shared_ptr<const Properties::IPropertyContext> context =
        connection ? connection->client() : nullptr;
    QStringList texts;
    texts.reserve(int(found->size()));
    for (const Reader& reader : *found)
        texts.append(Gui::OCUtils::stringToNSString(core->getValueString(reader, context)));
    return texts;
}

} // namespace VelLox::App
