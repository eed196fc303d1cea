/*
 * Records which tags were changed or removed during an edit and turns that into a property change
 * set. The two note functions keep a tag in one of the changed and deleted sets at most, so the
 * last action on it wins, and take it out of the set of differing values. Whether that last set
 * exists decides between the rules for one document and for several.
 */
#include "guilib/tags/TagChangeNotes.h"

#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/OCUtils.h"

namespace VelLox::Gui {

void TagChangeNotes::createSets(Names& changed, Names& deleted)
{
    // A set that exists is left as it is, so a repeated call loses no notes.
    if (!changed)
        changed.emplace();
    if (!deleted)
        deleted.emplace();
}

void TagChangeNotes::noteChanged(const QString& tagName, Names& changed, Names& deleted, Names& multiple)
{
    if (tagName.isEmpty())
        return;
    createSets(changed, deleted);
    changed->insert(tagName);
    deleted->remove(tagName);
    if (multiple)
        multiple->remove(tagName);
}

void TagChangeNotes::noteDeleted(const QString& tagName, Names& changed, Names& deleted, Names& multiple)
{
    if (tagName.isEmpty())
        return;
    createSets(changed, deleted);
    deleted->insert(tagName);
    changed->remove(tagName);
    if (multiple)
        multiple->remove(tagName);
}

void TagChangeNotes::addRow(Properties::PropPatchProperties& properties, const QString& tagName,
                            const QString& value, bool accepted, const Names& changed, const Names& multiple)
{
    const std::string name = OCUtils::stringFromNSString(tagName);
    const bool set = !value.isEmpty() && accepted;
    if (!multiple) {
        // For one document, a value that is given but not accepted is neither set nor removed.
        if (set)
            properties.setString(name, OCUtils::stringFromNSString(value));
        else if (value.isEmpty() && changed && changed->contains(tagName))
            // Emptied by the user: removed, as a check-in or update removes nothing it is not told to.
            properties.removeProp(name);
        return;
    }
    if (!changed || !changed->contains(tagName))
        return;
    if (set)
        properties.setString(name, OCUtils::stringFromNSString(value));
    else
        properties.removeProp(name);
}

void TagChangeNotes::addDeleted(Properties::PropPatchProperties& properties, const Names& deleted,
                                const Names& multiple)
{
    if (multiple || !deleted)
        return;
    for (const QString& name : *deleted)
        properties.removeProp(OCUtils::stringFromNSString(name));
}

} // namespace VelLox::Gui
