#pragma once

#include "guilib/model/OCChoice.h"

#include <QString>

#include <chrono>
#include <memory>

namespace VelLox::Platform {
struct Services;
} // namespace VelLox::Platform

namespace VelLox::Properties {
class IPropertyContext;
class PropertyDef;
} // namespace VelLox::Properties

namespace VelLox::Gui {

class OCPropertyDef;
using OCPropertyDefPtr = std::shared_ptr<OCPropertyDef>;

// One tag definition for the interface: its names, a key usable as a sort and column key, its flags and
// its choices, which come from the definition itself or from a script or server report it names. Main
// thread only.
class OCPropertyDef
{
public:
    // What a scripted definition needs to run its script or report.
    struct ScriptEnvironment
    {
        const Platform::Services* services = nullptr;
        // The local folder of the connected server, into which the configuration folder is mirrored.
        QString localPath;
        // Reporting/vlRunReport.sh beside the executable, unless a test points elsewhere.
        QString reportRunner;
        // The Logging preference; 3 and lower ask scripts and reports for debug output.
        int logLevel = 5;
    };

    // A script or report that runs longer is ended and gives what it printed so far.
    static constexpr std::chrono::seconds ScriptTimeLimit{30};
    // Where choice scripts live, below the local folder.
    static const QString ScriptFolder;

    // Reporting/vlRunReport.sh beside the executable.
    static QString defaultReportRunner();

    static OCPropertyDefPtr createWithTagDef(const std::shared_ptr<Properties::PropertyDef>& definition);
    explicit OCPropertyDef(std::shared_ptr<Properties::PropertyDef> definition);

    // Letters and, after the first word, digits, joined lower camel case: "DAV:/displayname" gives
    // "davDisplayname".
    static QString keynameForTagName(const QString& tagName);

    const QString& tagName() const { return m_tagName; }
    const QString& displayName() const { return m_displayName; }
    const QString& keyname() const { return m_keyname; }
    std::shared_ptr<Properties::PropertyDef> metaTagDef() const { return m_metaTagDef; }

    bool isDate() const;
    bool isDecimal() const;
    bool isInteger() const;
    bool isGroup() const;
    bool isViewable() const;
    bool isEditable() const;
    bool isQueryable() const;
    bool isDisplayableAsColumn() const;
    bool isAvailableAsFolderTag() const;
    bool allowOther() const;
    bool allowsMultipleValues() const;
    bool isMultiLine() const;
    bool isExtensible() const;
    bool isInGroup(const QString& group) const;
    bool isValidString(const QString& text) const;
    QString sequence() const;
    QString tooltip() const;
    QString script() const;
    QString defaultValue() const;
    // The part of the tag name before its last "/"; empty without one.
    QString tagNamespace() const;

    // A scripted definition runs its script or report at most once until refresh; the context is then
    // not used. nullopt: no choices (or a report that did not answer XML, the first time).
    OCChoiceList choicesWithContext(const std::shared_ptr<const Properties::IPropertyContext>& context,
                                    const ScriptEnvironment& environment);
    void refresh() { m_scriptValues.reset(); }

    // Case-insensitive, as text: "10" before "9".
    int compareBySequence(const OCPropertyDef& other) const;
    int compareByName(const OCPropertyDef& other) const;

private:
    OCChoiceList runReport(const QString& reportName, const ScriptEnvironment& environment);
    OCChoiceList runScript(const QString& scriptName, const ScriptEnvironment& environment);

    std::shared_ptr<Properties::PropertyDef> m_metaTagDef;
    QString m_tagName;
    QString m_displayName;
    QString m_keyname;
    std::optional<QList<OCChoice>> m_scriptValues;
};

} // namespace VelLox::Gui
