/*
 * Fills the two-column list for a folder: its own facts, the tag values set on it, its columns,
 * the tags required of its files and its template. addContent fixes the row order and calls
 * addShowingTags part way through, which matches the definitions from walkFileProperties with the
 * folder's raw values and records the names in m_shownTags. containsTag answers from those names
 * and the base class's set, so its answer depends on the content having been built.
 */
#include "app/details/DetailFolderTagView.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/PropertyNameList.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/Extension.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyFormatter.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/OCUtils.h"

#include <QHash>

#include <algorithm>

namespace VelLox::App {

using namespace Gui;
namespace Names = WebDAV::PropertyNames;

namespace {

// The walk stops below zero, so the top level and 20 nested levels are visited; the limit also
// ends the recursion if group definitions contain each other.
constexpr int WalkDepth = 20;

// Compares by character code, not by locale: "Zoo" comes before "apple". The order of values
// decides which one an index picks, so it must not vary with the user's language.
bool plainLess(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseSensitive) < 0;
}

} // namespace

DetailFolderTagView::DetailFolderTagView(GuiDavClient* davClient, const GuiDavObjectPtr& davFolder,
                                         QuickLookSource delegate, QObject* parent)
    : DetailCommonTagViewBase(davClient, davFolder, std::move(delegate), parent)
{
}

// Without the core object or either date the answer is false, and addContent then shows "Never". A
// difference in either direction counts as an update.
bool DetailFolderTagView::isUpdated() const
{
    const auto core = davObject() ? davObject()->davObject() : nullptr;
    if (!core || !hasProperty(Names::CreationDate) || !hasProperty(Names::GetLastModified))
        return false;
    return Properties::DateRfc1123PropertyFormatter::instance()->compare(core->getProperty(Names::CreationDate),
                                                                        core->getProperty(Names::GetLastModified)) != 0;
}

bool DetailFolderTagView::containsTag(const QString& tagName) const
{
    return (m_shownTags && m_shownTags->contains(tagName)) || DetailCommonTagViewBase::containsTag(tagName);
}

void DetailFolderTagView::addContent()
{
    const GuiDavObjectPtr& folder = davObject();
    addLineForProperty(Names::DisplayName);
    addLineForProperty(Names::CreationDate, tr("Created On"), false);
    if (hasProperty(Names::InitialCreatorUserDisplayName)) {
        addLineForProperty(Names::InitialCreatorUserDisplayName, tr("Created By"), false);
        // Reported as dealt with although it gets no line, so the creator does not turn up a
        // second time in the list below.
        hide(Names::CreatorDisplayName);
    } else {
        addLineForProperty(Names::CreatorDisplayName, tr("Created By"), false);
    }
    hide(Names::CheckedIn);
    if (isUpdated()) {
        addLineForProperty(Names::GetLastModified, tr("Last Updated"), false);
    } else {
        addTitle(tr("Last Updated"), tr("Never"), false);
        hide(Names::GetLastModified);
    }
    if (folder->isCheckedOut()) {
        addTitle(tr("Current Status"), tr("Checked Out"), false);
        addLineForProperty(Names::CheckedOutUserDisplayName, tr("Checked Out By"), true);
        addLineForProperty(Names::CheckedOutDate, tr("Checked Out Date"), true);
        hide(Names::CheckedInUserDisplayName);
        hide(Names::CheckedInUser);
    } else {
        if (folder->isCheckedIn())
            addTitle(tr("Current Status"), tr("Checked In"), false);
        for (const std::string* name : {&Names::CheckedInUserDisplayName, &Names::CheckedInUser,
                                        &Names::CheckedOutDate, &Names::CheckedOutUser,
                                        &Names::CheckedOutUserDisplayName})
            hide(*name);
    }
    addLineForProperty(Names::FolderID);
    addShowingTags();

    const auto client = davClient() ? davClient()->client() : nullptr;
    const auto collection = folder->davObject() ? folder->davObject()->getCollection() : nullptr;
    addTitle(tr("Columns Displayed"), std::nullopt, false);
    if (client && collection) {
        for (const auto& column : client->getViewColumns(collection))
            addTitle(OCUtils::stringToNSString(column->getDisplayName()), std::nullopt, true);
        const Properties::MetaTagList required = client->getFileMetaTags(collection);
        if (!required.empty()) {
            addTitle(tr("Tags required for files contained within this folder"), std::nullopt, false);
            addTitle(tr("Tag Name"), tr("Mandatory"), true);
            for (const auto& tag : required)
                addTitle(OCUtils::stringToNSString(tag->getDisplayName()), tag->isMandatory() ? tr("Yes") : tr("No"),
                         true);
        }
    }
    addLineForProperty(Extension::Template::propertyUseTemplate);
}

// Appends the relevant leaves and, after their members, the groups that yielded some; the result
// says whether this level added anything. An irrelevant group cuts off the walk into its members.
// A definition that is in two visited groups is appended twice.
bool DetailFolderTagView::walkFileProperties(const PropertyDefArray& tags, const QString& group, int depth,
                                             QList<OCPropertyDefPtr>& relevantTags) const
{
    if (depth < 0)
        return false;
    bool added = false;
    for (const OCPropertyDefPtr& definition : tags.items()) {
        if (!definition->isInGroup(group))
            continue;
        if (definition->isGroup()) {
            if (isTagRelevant(*definition) &&
                walkFileProperties(tags, definition->tagName(), depth - 1, relevantTags)) {
                relevantTags.append(definition);
                added = true;
            }
        } else if (isTagRelevant(*definition)) {
            relevantTags.append(definition);
            added = true;
        }
    }
    return added;
}

// Shows the values in two passes: those the folder's order picks, then the rest by display name.
// For one tag with sorted values x, y, z and order entries 0 and 5, the first pass shows x and z,
// as 5 falls back to the last index 2. Removing index 2 and then 0 leaves y for the second pass.
void DetailFolderTagView::addShowingTags()
{
    const auto client = davClient() ? davClient()->client() : nullptr;
    const auto collection = davObject()->davObject() ? davObject()->davObject()->getCollection() : nullptr;
    if (!client || !collection)
        return;
    const DavClient::OrderedPropertyNameList order = client->getPropertyOrder(collection);
    // An empty order leaves m_shownTags unset, so containsTag does not claim the folder's tag
    // values on its account.
    if (order.empty())
        return;
    addTitle(tr("Tags set against this folder"), std::nullopt, false);

    QList<OCPropertyDefPtr> collected;
    collected.reserve(50);
    walkFileProperties(tagList(), QString(), WalkDepth, collected);
    QHash<QString, OCPropertyDefPtr> byName;
    for (const OCPropertyDefPtr& definition : collected)
        byName.insert(definition->tagName(), definition);

    // Copied under the folder's lock; nothing is formatted here, the raw texts are shown.
    const PropertySnapshot snapshot(davObject());
    QHash<QString, QStringList> values;
    values.reserve(8);
    for (const QString& name : snapshot.names()) {
        // Keeping only names with a collected definition lets the code below dereference
        // byName.value(name) without a check.
        if (byName.contains(name))
            values.insert(name, snapshot.rawValues(name));
    }
    // An entry's m_order is an index into the sorted texts, so the sort has to come before the
    // first lookup.
    for (QStringList& texts : values)
        std::sort(texts.begin(), texts.end(), plainLess);

    m_shownTags.emplace();
    QList<QPair<QString, int>> shown;
    for (const auto& entry : order) {
        const QString name = OCUtils::stringToNSString(entry.m_name);
        const auto found = values.constFind(name);
        if (found == values.constEnd() || found->isEmpty())
            continue;
        const int count = int(found->size());
        // With three values, order 1 picks index 1, while -1 and 3 both pick index 2.
        const int index = entry.m_order < 0 || entry.m_order >= count ? count - 1 : entry.m_order;
        addTitle(byName.value(name)->displayName(), found->at(index), true);
        shown.append({name, index});
        m_shownTags->append(name);
    }
    // Highest index first keeps the lower ones in place; a pair shown twice is taken out once.
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        // The name breaks ties so that equal pairs end up side by side, as std::unique drops
        // adjacent repeats only.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    for (const auto& [name, index] : shown) {
        QStringList& texts = values[name];
        if (index < texts.size())
            texts.removeAt(index);
        // An emptied name must leave the hash, or it would be listed in rest. texts refers into
        // the hash and is not used after this.
        if (texts.isEmpty())
            values.remove(name);
    }
    QStringList rest = values.keys();
    std::sort(rest.begin(), rest.end(), [&](const QString& a, const QString& b) {
        return plainLess(byName.value(a)->displayName(), byName.value(b)->displayName());
    });
    for (const QString& name : rest) {
        for (const QString& text : values.value(name))
            addTitle(byName.value(name)->displayName(), text, true);
        m_shownTags->append(name);
    }
}

} // namespace VelLox::App
