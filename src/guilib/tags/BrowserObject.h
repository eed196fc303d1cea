#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace VelLox::Gui {

// One row of the picker's server browser: a server path such as "/Contents/Projects/plan.txt" and what
// the row holds.
class BrowserObject
{
public:
    enum Type : int {
        Unset = 0,
        Document = 1,
        // A folder whose children are not read yet: it has one placeholder child.
        UnreadFolder = 2,
        // A folder whose children are read, and every root.
        ReadFolder = 3,
    };

    static BrowserObject create() { return {}; }

    int objectType() const { return m_objectType; }
    void setObjectType(int type) { m_objectType = type; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

private:
    int m_objectType = Unset;
    QString m_name;
};

} // namespace VelLox::Gui

Q_DECLARE_METATYPE(VelLox::Gui::BrowserObject)
