#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/model/OCPropertyDef.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelLox {
class IStructuredReader;
}

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// The values of a cached object copied under its property mutex and released before anything is formatted:
// a formatter may read the connection's user list, which must never be waited for under the object's lock
// (the job-queue worker takes that lock to update the object). Values of one name keep their stored order.
class PropertySnapshot
{
public:
    using Reader = std::shared_ptr<const IStructuredReader>;

    PropertySnapshot() = default;
    explicit PropertySnapshot(const Gui::GuiDavObjectPtr& object);

    bool has(const QString& name) const { return m_values.contains(name); }
    // The raw texts of a name's values, in stored order.
    QStringList rawValues(const QString& name) const;
    // Each value formatted by the definition (the empty text where formatting fails); nullopt without one.
    std::optional<QStringList> formatted(const Gui::OCPropertyDef& definition, Gui::GuiDavClient* connection) const;
    // The names in the object's order, each once.
    const QStringList& names() const { return m_names; }

private:
    QHash<QString, std::vector<Reader>> m_values;
    QStringList m_names;
};

} // namespace VelLox::App
