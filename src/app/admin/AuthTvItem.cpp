/*
 * Keeps the nodes of a tree of groups and users, and answers an outline's questions about counts,
 * positions and icons. A node shares ownership of its children, while the way back up is a plain
 * pointer that each removal clears. Whether a node is a group or a user is read from the type of
 * its record, so a node without a record is neither.
 */
#include "app/admin/AuthTvItem.h"

#include "app/admin/GroupUserImages.h"

#include <algorithm>

namespace VelLox::App {

AuthTvItemPtr AuthTvItem::createWithObject(const GuiAuthObjectPtr& object)
{
    auto item = std::make_shared<AuthTvItem>();
    item->m_object = object;
    return item;
}

QString AuthTvItem::title() const
{
    return m_object ? m_object->title() : QString();
}

void AuthTvItem::addChild(const AuthTvItemPtr& child)
{
    // Only the child's own level is set, from this node's present one, so build from the top down:
    // under a node at level 1 the child gets 2.
    child->m_level = m_level + 1;
    child->m_parent = this;
    m_children.push_back(child);
}

void AuthTvItem::removeChild(const AuthTvItem* child)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const AuthTvItemPtr& c) { return c.get() == child; });
    // The parent pointer is cleared before the erase because another holder of the shared pointer
    // may keep the node alive.
    if (it != m_children.end()) {
        (*it)->m_parent = nullptr;
        m_children.erase(it);
    }
}

AuthTvItem* AuthTvItem::find(const GuiAuthObject* object)
{
    if (isObject(object))
        return this;
    for (const auto& child : m_children)
        if (AuthTvItem* found = child->find(object))
            return found;
    return nullptr;
}

bool AuthTvItem::removeObject(const GuiAuthObject* object)
{
    bool removed = false;
    for (auto it = m_children.begin(); it != m_children.end();) {
        // A match goes with its whole subtree, which is not searched; erase returns the next
        // sibling, so the iterator must not be advanced again.
        if ((*it)->isObject(object)) {
            (*it)->m_parent = nullptr;
            it = m_children.erase(it);
            removed = true;
        } else {
            // The recursive call stands left of || so that it still runs once something was
            // removed; the other way round it would be skipped.
            removed = (*it)->removeObject(object) || removed;
            ++it;
        }
    }
    return removed;
}

bool AuthTvItem::removeChildObject(const GuiAuthObject* object)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [object](const AuthTvItemPtr& c) { return c->isObject(object); });
    if (it == m_children.end())
        return false;
    (*it)->m_parent = nullptr;
    m_children.erase(it);
    return true;
}

bool AuthTvItem::isInactive() const
{
    const auto* user = dynamic_cast<const GuiUser*>(m_object.get());
    return user && user->inactive();
}

bool AuthTvItem::isExpandable() const
{
    return dynamic_cast<const GuiGroup*>(m_object.get()) != nullptr;
}

std::size_t AuthTvItem::childCountHideInactive(bool hideInactive) const
{
    if (!hideInactive)
        return m_children.size();
    return std::size_t(
        std::count_if(m_children.begin(), m_children.end(), [](const auto& c) { return !c->isInactive(); }));
}

AuthTvItem* AuthTvItem::childForIndex(std::size_t index, bool hideInactive) const
{
    for (const auto& child : m_children) {
        if (hideInactive && child->isInactive())
            continue;
        // With children A (inactive), B and C and inactive ones hidden, index 1 skips A, drops to
        // 0 at B and returns C.
        if (index == 0)
            return child.get();
        --index;
    }
    return nullptr;
}

int AuthTvItem::indexOfChild(const AuthTvItem* child, bool hideInactive) const
{
    int index = 0;
    for (const auto& c : m_children) {
        if (hideInactive && c->isInactive())
            continue;
        if (c.get() == child)
            return index;
        ++index;
    }
    return -1;
}

QIcon AuthTvItem::iconWhenSelected(bool selected) const
{
    if (dynamic_cast<const GuiGroup*>(m_object.get()))
        return GroupUserImages::groupIconWhenSelected(selected);
    if (const auto* user = dynamic_cast<const GuiUser*>(m_object.get()))
        return user->inactive() ? GroupUserImages::inactiveUserIconWhenSelected(selected)
                                : GroupUserImages::userIconWhenSelected(selected);
    return {};
}

} // namespace VelLox::App
