#pragma once

#include "app/admin/GuiAuthObject.h"

#include <QIcon>

#include <cstdint>
#include <memory>
#include <vector>

namespace VelLox::App {

class AuthTvItem;
using AuthTvItemPtr = std::shared_ptr<AuthTvItem>;

// One node of the Users-and-Groups tree: a group with its members beneath, or a user. Nodes compare
// their records by identity. A child knows its parent (not owned) so that the outline can walk upwards.
class AuthTvItem
{
public:
    static AuthTvItemPtr createWithObject(const GuiAuthObjectPtr& object);

    const GuiAuthObjectPtr& object() const { return m_object; }
    std::int32_t level() const { return m_level; }
    void setLevel(std::int32_t level) { m_level = level; }
    const std::vector<AuthTvItemPtr>& children() const { return m_children; }
    AuthTvItem* parent() const { return m_parent; }
    QString title() const;

    // Appends, one level below this node.
    void addChild(const AuthTvItemPtr& child);
    void removeChild(const AuthTvItem* child);
    bool isObject(const GuiAuthObject* object) const { return m_object.get() == object; }
    // This node or the first below it (depth first) that shows the record; null when none.
    AuthTvItem* find(const GuiAuthObject* object);
    // Removes every node of the record at any depth below this one; true when any went.
    bool removeObject(const GuiAuthObject* object);
    // Removes the first direct child of the record; true when one went.
    bool removeChildObject(const GuiAuthObject* object);
    // A node of an inactive user.
    bool isInactive() const;
    // A node of a group, members or not.
    bool isExpandable() const;
    std::size_t childCountHideInactive(bool hideInactive) const;
    // Null past the last child shown.
    AuthTvItem* childForIndex(std::size_t index, bool hideInactive) const;
    // Position among the children shown; -1 when the child is not shown.
    int indexOfChild(const AuthTvItem* child, bool hideInactive) const;
    QIcon iconWhenSelected(bool selected) const;

private:
    GuiAuthObjectPtr m_object;
    std::int32_t m_level = 0;
    std::vector<AuthTvItemPtr> m_children;
    AuthTvItem* m_parent = nullptr;
};

} // namespace VelLox::App
