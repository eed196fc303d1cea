/*
 * Writes and reads the parts that administration messages have in common: the message id, the
 * success flag and the error text, along with lists of strings. A derived message calls its base's
 * save or load explicitly and then handles its own fields, so base data goes out first. The load
 * methods return true whatever they find, so the result does not tell whether a field was present.
 */
#include "davlib/adminInterface/AdminMessage.h"

namespace VelLox::AdminHttpInterface {

namespace HeaderNames {
const std::string LoxAdminRequest2 = "VELLOXADMIN-2.0";
}

const std::string BaseMessage::Tags::msgid = "msgid";
const std::string BaseResponse::Tags::didSuccess = "ok";
const std::string BaseResponse::Tags::errorMessage = "errormessage";

void BaseMessage::save(IStructuredWriter* writer) const
{
    // The id is 0 until a load has set it, as BaseMessage has no setter for it.
    writer->addAttribute(Tags::msgid, m_messageId);
}

bool BaseMessage::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(Tags::msgid, m_messageId);
    return true;
}

void BaseResponse::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->addAttribute(Tags::didSuccess, m_didSuccess);
    writer->save(Tags::errorMessage, m_errorMessage);
}

bool BaseResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    reader->getAttribute(Tags::didSuccess, m_didSuccess);
    // Reading an absent element leaves the target as it was, so without this a reused object would
    // keep the error text of an earlier answer.
    m_errorMessage.clear();
    reader->load(Tags::errorMessage, &m_errorMessage);
    return true;
}

namespace Detail {

void saveStrings(IStructuredWriter* writer, const std::string& name, const std::list<std::string>& list)
{
    for (const std::string& text : list)
        writer->save(name, text);
}

void loadStrings(const std::shared_ptr<const IStructuredReader>& reader, const std::string& name,
                 std::list<std::string>& list)
{
    list.clear();
    for (auto children = reader->getTagList(name); children->hasItems(); children->next())
        list.push_back(children->get()->getUtf8());
}

std::string mask(const std::string& secret)
{
    // The mask has a fixed length, so secrets of 3 and of 30 characters look the same; only
    // whether one is set can be seen.
    return secret.empty() ? std::string() : std::string("****");
}

} // namespace Detail

} // namespace VelLox::AdminHttpInterface
