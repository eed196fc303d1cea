/*
 * Finds tag definitions and translates between the text a choice shows and the value it stores.
 * The two translations differ from a plain copy just for user-name tags, which storesRealValue
 * recognises by the type of the definition's property. Text that matches no choice passes through
 * unchanged in both directions.
 */
#include "guilib/tags/TagChoices.h"

#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/prefs/PreferenceController.h"

namespace VelLox::Gui::TagChoices {

OCPropertyDefPtr findTag(GuiDavClient* connection, const QString& tagName)
{
    if (!connection)
        return nullptr;
    const PropertyDefArray all = connection->allMetaTags();
    for (const OCPropertyDefPtr& definition : all.items()) {
        if (!definition->isGroup() && definition->tagName() == tagName)
            return definition;
    }
    return nullptr;
}

OCPropertyDef::ScriptEnvironment environmentFor(const GuiDavClient* connection)
{
    OCPropertyDef::ScriptEnvironment environment;
    environment.reportRunner = OCPropertyDef::defaultReportRunner();
    environment.logLevel = PreferenceController::logMessagesLevel();
    if (connection) {
        environment.services = &connection->services();
        environment.localPath = connection->localPath().toLocalFile();
    }
    return environment;
}

OCChoiceList choicesFor(OCPropertyDef& definition, const GuiDavClient* connection)
{
    return definition.choicesWithContext(connection ? connection->client() : nullptr,
                                         environmentFor(connection));
}

bool storesRealValue(const OCPropertyDef* definition)
{
    if (!definition || !definition->metaTagDef())
        return false;
    return dynamic_cast<const Properties::UserNamePropertyType*>(definition->metaTagDef()->getType().get());
}

QString storedValue(const OCPropertyDef* definition, const OCChoiceList& choices, const QString& shown)
{
    if (!storesRealValue(definition) || !choices)
        return shown;
    for (const OCChoice& choice : *choices) {
        // With a choice showing "Ann Lee" whose real value is "alee", "Ann Lee" is stored as
        // "alee". A choice without a real value stores the shown text.
        if (choice.value() == shown)
            return choice.realValue().isEmpty() ? shown : choice.realValue();
    }
    return shown;
}

QString shownValue(const OCPropertyDef* definition, const OCChoiceList& choices, const QString& stored)
{
    // An empty value returns here, as it would otherwise match the first choice that has no real
    // value and show that choice's text.
    if (!storesRealValue(definition) || !choices || stored.isEmpty())
        return stored;
    for (const OCChoice& choice : *choices) {
        if (choice.realValue() == stored)
            return choice.value();
    }
    return stored;
}

} // namespace VelLox::Gui::TagChoices
