/*
 * Builds the tree's icons from SVG pictures in the Qt resources, where the selection flag picks
 * the outline picture for groups and users.
 */
#include "app/admin/GroupUserImages.h"

namespace VelLox::App {

namespace {

QIcon named(const QString& name)
{
    return QIcon(GroupUserImages::path(name));
}

} // namespace

QString GroupUserImages::path(const QString& name)
{
    return QStringLiteral(":/admin/images/%1.svg").arg(name);
}

QIcon GroupUserImages::groupIconWhenSelected(bool selected)
{
    return named(selected ? "account-supervisor-circle-outline" : "account-supervisor-circle");
}

QIcon GroupUserImages::userIconWhenSelected(bool selected)
{
    return named(selected ? "account-circle-outline" : "account-circle");
}

// The flag stays unnamed because an inactive user has the same picture selected or not.
QIcon GroupUserImages::inactiveUserIconWhenSelected(bool)
{
    return named("account-circle-inactive");
}

QIcon GroupUserImages::inactiveUserIndicatorWhenSelected(bool)
{
    return named("checkbox-blank-circle");
}

} // namespace VelLox::App
