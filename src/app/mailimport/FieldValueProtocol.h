#pragma once

namespace VelLox::App {

class FieldValueController;

// The owner of a list of condition rows: it alone adds and removes rows.
class FieldValueProtocol
{
public:
    virtual ~FieldValueProtocol() = default;
    virtual bool canRemoveFVC(FieldValueController* row) = 0;
    virtual void removeFVC(FieldValueController* row) = 0;
    virtual void addFVC() = 0;
};

} // namespace VelLox::App
