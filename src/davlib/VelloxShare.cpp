/*
 * Turns share records into attributes of a structured element and back, and prepares share
 * passwords for storage. A clear password enters through setRawPassword, is salted and hashed at
 * once, and from then on travels in its encoded form. Saving and loading use the same tag
 * constants and the same pair of time conversions, so a change to one side needs the matching
 * change on the other. The list loader runs the single-record loader for each child element.
 */
#include "davlib/VelloxShare.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"

#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>
#include <fmt/format.h>

#include <locale>
#include <sstream>

namespace VelLox::WebDAV {

namespace Tags {
const std::string Share = "share";
const std::string Title = "title";
const std::string Url = "url";
const std::string Hash = "hash";
const std::string User = "user";
const std::string Recipient = "recipient";
const std::string Path = "path";
const std::string VelloxID = "id";
const std::string Expires = "expires";
const std::string CanUpdate = "update";
const std::string CanAdd = "add";
const std::string canViewHistory = "history";
const std::string Password = "password";
const std::string hasPassword = "has-password";
} // namespace Tags

const std::string VelloxShare::PASSWORD_VL01 = "VL01";

namespace {

// Must stay at or below 255, because saltPassword stores it in a single byte.
constexpr std::size_t s_saltLength = 16;

// A new stream takes the global locale; the classic one keeps month names and digits the same on
// each machine, as in 2024-Mar-05 14:30:00. An unset time comes out as "not-a-date-time".
std::string timeToText(const boost::posix_time::ptime& time)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << time;
    return out.str();
}

bool textToTime(const std::string& text, boost::posix_time::ptime& time)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    boost::posix_time::ptime read;
    in >> read;
    // The text is parsed into a local, so on failure the caller's time is untouched.
    // structuredLoad relies on this when it ignores the result.
    if (in.fail())
        return false;
    time = read;
    return true;
}

} // namespace

void VelloxShare::setRawPassword(const std::string& raw)
{
    if (raw.empty()) {
        password.clear();
        hasPassword = false;
        return;
    }
    password = saltPassword(raw);
    hasPassword = true;
}

// The block is 1 + 16 + 20 = 37 bytes. Base64 makes 52 characters of it, two of them padding; 50
// remain after trimming, and the marker brings the result to 54. The fresh salt gives equal
// passwords different results, so two results cannot be compared as text.
std::string VelloxShare::saltPassword(const std::string& raw)
{
    CryptoPP::AutoSeededRandomPool random;
    CryptoPP::byte block[1 + s_saltLength + CryptoPP::SHA1::DIGESTSIZE];
    block[0] = static_cast<CryptoPP::byte>(s_saltLength);
    random.GenerateBlock(block + 1, s_saltLength);

    CryptoPP::SHA1 sha;
    sha.Update(block + 1, s_saltLength);
    sha.Update(reinterpret_cast<const CryptoPP::byte*>(raw.data()), raw.size());
    sha.Final(block + 1 + s_saltLength);

    std::string encoded;
    // The source owns the encoder and the encoder owns the sink, so the raw new calls do not leak.
    // The first true pumps all the data within the constructor, so encoded is complete on the next
    // line; the final false turns off line breaks.
    CryptoPP::StringSource(block, sizeof(block), true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    return PASSWORD_VL01 + encoded;
}

bool VelloxShare::isCollection() const
{
    // The empty test comes first because back() on an empty string is undefined.
    return !path.empty() && path.back() == '/';
}

std::string VelloxShare::toString() const
{
    return fmt::format(
        "share title='{}' url='{}' path='{}' user='{}' recipient='{}' expires={} update={} add={} "
        "history={} password={}",
        title, url, path, user, recipient, timeToText(expires), canUpdate, canAdd, canViewHistory,
        hasPassword ? "****" : "none");
}

void structuredSave(IStructuredWriter* writer, const VelloxShare& share)
{
    writer->addAttribute(Tags::Title, share.title);
    writer->addAttribute(Tags::Url, share.url);
    writer->addAttribute(Tags::Hash, share.hash);
    writer->addAttribute(Tags::User, share.user);
    writer->addAttribute(Tags::Recipient, share.recipient);
    writer->addAttribute(Tags::Path, share.path);
    writer->addAttribute(Tags::VelloxID, share.id);
    writer->addAttribute(Tags::Expires, timeToText(share.expires));
    writer->addAttribute(Tags::CanUpdate, share.canUpdate);
    writer->addAttribute(Tags::CanAdd, share.canAdd);
    writer->addAttribute(Tags::canViewHistory, share.canViewHistory);
    writer->addAttribute(Tags::hasPassword, share.hasPassword);
    if (share.hasPassword)
        writer->addAttribute(Tags::Password, share.password);
}

bool structuredLoad(const std::shared_ptr<const IStructuredReader>& reader, VelloxShare* share)
{
    reader->getAttribute(Tags::Title, share->title);
    reader->getAttribute(Tags::Url, share->url);
    reader->getAttribute(Tags::Hash, share->hash);
    reader->getAttribute(Tags::User, share->user);
    reader->getAttribute(Tags::Recipient, share->recipient);
    reader->getAttribute(Tags::Path, share->path);
    reader->getAttribute(Tags::VelloxID, share->id);
    if (reader->hasAttribute(Tags::Expires))
        textToTime(reader->getAttribute(Tags::Expires), share->expires);
    reader->getAttribute(Tags::CanUpdate, share->canUpdate);
    reader->getAttribute(Tags::CanAdd, share->canAdd);
    reader->getAttribute(Tags::canViewHistory, share->canViewHistory);
    // The flag has to be read before the password, since it decides whether the password is read
    // at all.
    reader->getAttribute(Tags::hasPassword, share->hasPassword);
    if (share->hasPassword)
        reader->getAttribute(Tags::Password, share->password);
    return true;
}

bool structuredLoad(const std::shared_ptr<const IStructuredReader>& reader, std::list<VelloxShare>* shares)
{
    shares->clear();
    for (auto list = reader->getTagList(Tags::Share); list->hasItems(); list->next()) {
        // A new record for each child: with a reused one, an attribute absent here would keep the
        // previous share's value.
        VelloxShare share;
        structuredLoad(list->get(), &share);
        shares->push_back(std::move(share));
    }
    return true;
}

} // namespace VelLox::WebDAV
