/*
 * Builds the writer's non-virtual helpers on its virtual primitives: each opens an element, fills
 * it and closes it, and Tag ties that pair to a scope.
 */
#include "common/IStructuredWriter.h"

#include "common/IStructuredSerializable.h"

namespace VelLox {

void IStructuredWriter::save(const std::string& name, const std::string& text)
{
    if (text.empty())
        return;
    startTag(name);
    addString(text);
    endTag();
}

void IStructuredWriter::serializeElementStructuredSerializable(const std::string& name,
                                                               const IStructuredSerializable* object)
{
    if (!object)
        return;
    startTag(name);
    object->save(this);
    endTag();
}

IStructuredWriter::Tag::Tag(IStructuredWriter* writer, const std::string& name) : m_writer(writer)
{
    m_writer->startTag(name);
}

IStructuredWriter::Tag::~Tag()
{
    // Destructors are implicitly noexcept, so an exception leaving this one would end the process
    // through std::terminate.
    try {
        m_writer->endTag();
    } catch (...) {
        // Nothing can be reported from a destructor; the writer's owner sees its broken state.
    }
}

} // namespace VelLox
