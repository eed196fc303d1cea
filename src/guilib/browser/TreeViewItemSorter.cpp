/*
 * Sorts rows in three steps: it reads one key for each row and descriptor into a flat table,
 * stable-sorts a list of row numbers against that table, and last moves the rows into the order
 * found. Property access, which may throw, is therefore over before the first comparison. The
 * formatter of a column's definition decides whether its values are compared as dates, as sizes or
 * as text.
 */
#include "guilib/browser/TreeViewItemSorter.h"

#include "common/DateTime.h"
#include "common/StringUtil.h"
#include "davclient/client/DavObject.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyFormatter.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "guilib/model/PropertyDefArray.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <variant>

namespace VelLox::Gui {

namespace {

// Dates and sizes as the definitions' formatters order them; everything else as text in natural order.
using SortKey = std::variant<std::monostate, std::string, DateTime, std::uint64_t>;

enum class KeyKind { None, Text, Date, Size };

KeyKind kindOf(const std::shared_ptr<Properties::PropertyDef>& definition)
{
    if (!definition || !definition->getType())
        return KeyKind::None;
    const auto formatter = definition->getType()->formatter();
    // The formatter is recognised by identity with the shared instance; a definition that formats
    // with another object sorts as text.
    if (formatter == Properties::DateRfc1123PropertyFormatter::instance())
        return KeyKind::Date;
    if (formatter == Properties::FileSizePropertyFormatter::instance())
        return KeyKind::Size;
    return KeyKind::Text;
}

SortKey keyOf(KeyKind kind, const std::string& name, const GuiDavObjectPtr& object, const DateTime& now)
{
    // An empty key ties with whatever it meets, so a level whose definition is unknown leaves the
    // decision to the next descriptor.
    if (kind == KeyKind::None || !object)
        return std::monostate();
    Properties::ValueReader value;
    try {
        value = object->davObject()->getProperty(name);
    } catch (const std::exception&) {
        // A std::exception from the read counts as a missing value, so that one row cannot stop
        // the sort.
        value.reset();
    }
    switch (kind) {
    case KeyKind::Date:
        return Properties::dateOr(value, now);
    case KeyKind::Size:
        return Properties::sizeOrZero(value);
    default:
        // A row this client has just made is sorted by its name until the server's answer names it.
        if (!value && name == WebDAV::PropertyNames::DisplayName)
            return object->baseName().toStdString();
        return Properties::valueText(value);
    }
}

int compareKeys(const SortKey& a, const SortKey& b)
{
    // std::get on b would throw for another alternative, so unlike keys leave here as a tie.
    if (a.index() != b.index())
        return 0;
    if (const auto* text = std::get_if<std::string>(&a)) {
        const int order = StringUtil::compareEx(*text, std::get<std::string>(b));
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    if (const auto* date = std::get_if<DateTime>(&a)) {
        const auto& other = std::get<DateTime>(b);
        return *date < other ? -1 : other < *date ? 1 : 0;
    }
    if (const auto* size = std::get_if<std::uint64_t>(&a)) {
        const auto other = std::get<std::uint64_t>(b);
        // Compared, not subtracted: 3 - 5 in std::uint64_t would wrap to a huge positive number.
        return *size < other ? -1 : other < *size ? 1 : 0;
    }
    return 0;
}

} // namespace

void TreeViewItemSorter::sort(std::vector<TreeViewItemPtr>& items, const QList<SortDescriptor>& descriptors,
                              const PropertyDefArray& definitions)
{
    if (descriptors.isEmpty() || items.size() < 2)
        return;
    const DateTime now;
    const std::size_t levels = descriptors.size();
    // keys[row * levels + level]
    std::vector<SortKey> keys(items.size() * levels);
    for (std::size_t level = 0; level < levels; ++level) {
        const OCPropertyDefPtr definition = definitions.fromKey(descriptors[level].key);
        const auto core = definition ? definition->metaTagDef() : nullptr;
        const KeyKind kind = kindOf(core);
        const std::string name = core ? core->getTagName() : std::string();
        // With two levels, row 3 has its keys at 6 and 7.
        for (std::size_t row = 0; row < items.size(); ++row)
            keys[row * levels + level] = keyOf(kind, name, items[row]->rootDavObject(), now);
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        for (std::size_t level = 0; level < levels; ++level) {
            const int result = compareKeys(keys[left * levels + level], keys[right * levels + level]);
            // Descending flips the test, not the finished list, so ties keep their incoming order
            // both ways.
            if (result != 0)
                return descriptors[level].ascending ? result < 0 : result > 0;
        }
        return false;
    });
    std::vector<TreeViewItemPtr> sorted;
    sorted.reserve(items.size());
    // Each row number occurs once, so no pointer is moved twice; an order of {2, 0, 1} puts the
    // old third row first.
    for (std::size_t index : order)
        sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

} // namespace VelLox::Gui
