// Arbitrary bytes as a 207 Multi-Status body (the replies to PROPFIND, the version-tree REPORT and
// SEARCH share its reader), written into a cached tree as a folder refresh does: each answered href
// becomes a child of the root, and its properties are read into it.
#include "FuzzSupport.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropResults.h"
#include "netlib/URL.h"

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VelLox;
    using namespace VelLox::DavClient;
    const Net::URL base("http://127.0.0.1:1/Contents/");
    try {
        PropResults results(base);
        results.receiveBody(Fuzz::text(data, size));
        auto root = DavCollection::createRoot(base);
        for (const auto& item : results.getItems()) {
            const auto path = item.url.getPath();
            std::shared_ptr<DavObject> child;
            if (!path.empty() && path.back() == '/')
                child = root->createCollection(path);
            else
                child = root->createDocument(path);
            processProperties(child, item);
            removeMissingProperties(child, results.getItems(), {});
        }
        root->removeAll();
    } catch (const std::exception&) {
        // Malformed replies end in an exception (the URL decoder raises Boost's conversion error for a raw
        // non-ASCII byte in an href); tasks report any of them as the read's failure.
    }
    return 0;
}
