#pragma once

#include <memory>

namespace VelLox {

class IStructuredReader;
class IStructuredWriter;

// An object that writes its content (attributes, children, text) into the element the caller opened.
class IStructuredSerializable
{
public:
    virtual ~IStructuredSerializable() = default;
    virtual void save(IStructuredWriter* writer) const = 0;
};

// An object that also fills itself from the element `reader` stands on. Fields whose element or
// attribute is absent keep their values, so objects are made with their defaults and then loaded.
class IStructuredDeserializable : public virtual IStructuredSerializable
{
public:
    virtual bool load(const std::shared_ptr<const IStructuredReader>& reader) = 0;
};

} // namespace VelLox
