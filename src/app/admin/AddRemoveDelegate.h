#pragma once

#include <QString>

#include <memory>
#include <set>
#include <vector>

namespace VelLox::App {

// What the two-sided chooser lists: user and group records (GuiAuthObject), or for the tag tree tag
// definitions (OCPropertyDef) on the available side and tags (OCMetaTag) on the chosen side. Objects are
// compared by identity.
using AddRemoveObject = std::shared_ptr<void>;
using AddRemoveObjects = std::vector<AddRemoveObject>;
// Row numbers, ascending.
using AddRemoveRows = std::set<int>;

// The data side of AddRemoveController: holds both lists, decides what may move, keeps the net changes
// and applies them.
class AddRemoveDelegate
{
public:
    virtual ~AddRemoveDelegate() = default;

    // Moves the rows of the available list (of the search results while a search is active) to the chosen
    // side; false for no rows.
    virtual bool onAdd(const AddRemoveRows& rows) = 0;
    // False when any object was refused.
    virtual bool onAddObjects(const AddRemoveObjects& objects) = 0;
    virtual bool onRm(const AddRemoveRows& rows) = 0;
    virtual bool canAdd(const AddRemoveRows& rows) const = 0;
    virtual bool canRm(const AddRemoveRows& rows) const = 0;
    virtual void apply() = 0;
    virtual const AddRemoveObjects& getSource() const = 0;
    virtual int getSrcCount() const = 0;
    virtual int getDestCount() const = 0;
    virtual int getSearchSrcCount() const = 0;
    virtual QString getSrcForIndex(int row, int column) const = 0;
    virtual QString getDestForIndex(int row, int column) const = 0;
    virtual QString getSearchSrcForIndex(int row, int column) const = 0;
    virtual void searchNonMembersUserWithString(const QString& text) = 0;
    virtual void searchAvailibleGroupWithString(const QString& text) = 0;
    // 0 users and groups, 2 tags shown as a tree.
    virtual int getSourceType() const = 0;
};

} // namespace VelLox::App
