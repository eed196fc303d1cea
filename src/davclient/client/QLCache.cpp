/*
 * Clears outdated files from the cache folder of each configured server. One pass walks a folder
 * tree with an explicit stack, deletes old files and records the folders; a second pass removes
 * folders that ended up empty. A failure is contained per server, so the next one still gets its
 * turn.
 */
#include "davclient/client/QLCache.h"

#include "davclient/client/ClientConfig.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace VelLox::DavClient {

namespace {

namespace fs = std::filesystem;

constexpr auto s_ownerOnly = fs::perms::owner_all;

// Throws std::filesystem errors; the caller ends the work on this cache.
void cleanCache(const fs::path& cache, long maxAgeSeconds, fs::file_time_type cutOff)
{
    std::vector<fs::path> folders;
    std::vector<fs::path> pending{cache};
    while (!pending.empty()) {
        fs::path path = pending.back();
        pending.pop_back();
        auto status = fs::symlink_status(path);
        // Tested before the permissions are set, because that call would follow the link to its
        // target.
        if (fs::is_symlink(status))
            continue;
        // Comes before the listing, so a folder without read permission can be opened. A cache
        // folder that does not exist throws here.
        fs::permissions(path, s_ownerOnly, fs::perm_options::replace);
        if (fs::is_regular_file(status)) {
            if (maxAgeSeconds < 1 || fs::last_write_time(path) < cutOff)
                fs::remove(path);
        } else if (fs::is_directory(status)) {
            folders.push_back(path);
            std::vector<fs::path> entries;
            for (const auto& entry : fs::directory_iterator(path))
                entries.push_back(entry.path());
            // Depth first, in the order the folder lists them.
            pending.insert(pending.end(), entries.rbegin(), entries.rend());
        }
    }
    // Parents were recorded before their children; going backwards removes inner folders first, so
    // a parent can be found empty.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (fs::is_empty(*it))
            fs::remove(*it);
}

} // namespace

void QLCache::cleanup(long maxAgeSeconds)
{
    std::shared_ptr<ClientConfig> config;
    try {
        config = ClientConfig::create();
    } catch (const std::exception&) {
        return;
    }
    const auto cutOff = fs::file_time_type::clock::now() - std::chrono::seconds(maxAgeSeconds);
    for (const auto& server : *config) {
        try {
            cleanCache(fs::path(ClientConfig::getCachePath(server->getUrl()).str()), maxAgeSeconds, cutOff);
        } catch (const std::exception&) {
            continue;
        }
    }
}

} // namespace VelLox::DavClient
