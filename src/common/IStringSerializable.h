#pragma once

#include <string>

namespace VelLox {

// A value that turns into one string and back.
class IStringSerializable
{
public:
    virtual ~IStringSerializable() = default;
    virtual std::string serializeString() const = 0;
    virtual void deserializeString(const std::string& text) = 0;
};

} // namespace VelLox
