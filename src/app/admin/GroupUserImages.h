#pragma once

#include <QIcon>

namespace VelLox::App {

// The icons of the Users-and-Groups tree, normal and for the highlighted row.
class GroupUserImages
{
public:
    static QIcon groupIconWhenSelected(bool selected);
    static QIcon userIconWhenSelected(bool selected);
    static QIcon inactiveUserIconWhenSelected(bool selected);
    static QIcon inactiveUserIndicatorWhenSelected(bool selected);
    // The resource path of a named image.
    static QString path(const QString& name);
};

} // namespace VelLox::App
