/*
 * Runs an unpacking function on one input at a time and aborts the process when a name turns up
 * outside the output folder. The constructor builds the lasting folders once; each run overwrites
 * the archive, creates out, unpacks, compares three folder listings with the expected names and
 * deletes out. A run relies on the previous one having removed out, since creating an existing
 * folder fails and aborts.
 */
#pragma once

#include "common/FileName.h"
#include "common/PackageFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace VelLox::Fuzz {

// Unpacks each input into a fresh folder of a private temporary tree and checks that nothing appeared
// beside it: the tree holds <base>/run/{archive, out/, beside/} and must hold exactly that afterwards.
class UnpackSandbox
{
public:
    using Unpack = void (*)(const FileName& archive, const FileName& folder);

    UnpackSandbox()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vellox-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_base = pattern;
        m_run = m_base + "/run";
        m_archive = m_run + "/archive";
        m_out = m_run + "/out";
        m_beside = m_run + "/beside";
        if (mkdir(m_run.c_str(), 0700) != 0 || mkdir(m_beside.c_str(), 0700) != 0)
            std::abort();
    }

    ~UnpackSandbox() { removeTree(m_base); }

    void run(const uint8_t* data, size_t size, Unpack unpack)
    {
        writeArchive(data, size);
        if (mkdir(m_out.c_str(), 0700) != 0)
            std::abort();
        // A VelLox::Exception is an accepted end, and the listings are still checked after it; any
        // other exception leaves this method with out still in place.
        try {
            unpack(FileName(m_archive), FileName(m_out));
        } catch (const VelLox::Exception&) {
        }
        // An entry ../x that escaped out would appear as x in run, ../../x would appear in the
        // base, and ../beside/x would fill the folder that must stay empty.
        if (entries(m_base) != std::set<std::string>{"run"} ||
            entries(m_run) != std::set<std::string>{"archive", "out", "beside"} || !entries(m_beside).empty()) {
            std::fprintf(stderr, "unpacking wrote outside its folder\n");
            std::abort();
        }
        removeTree(m_out);
    }

private:
    void writeArchive(const uint8_t* data, size_t size) const
    {
        const int fd = ::open(m_archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            std::abort();
        size_t done = 0;
        // write may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at
        // data + 4 with 6 left.
        while (done < size) {
            const ssize_t got = ::write(fd, data + done, size - done);
            if (got <= 0)
                std::abort();
            done += static_cast<size_t>(got);
        }
        ::close(fd);
    }

    static std::set<std::string> entries(const std::string& folder)
    {
        std::set<std::string> names;
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            std::abort();
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
        return names;
    }

    // The archive may leave folders without permissions; links are removed, never followed.
    static void removeTree(const std::string& path)
    {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return;
        if (S_ISDIR(status.st_mode)) {
            // Listing needs read permission and deleting children needs write and search
            // permission, so the mode is reset before either.
            chmod(path.c_str(), 0700);
            for (const std::string& name : entries(path))
                removeTree(path + "/" + name);
            if (rmdir(path.c_str()) != 0)
                std::abort();
        } else if (unlink(path.c_str()) != 0) {
            std::abort();
        }
    }

    std::string m_base;
    std::string m_run;
    std::string m_archive;
    std::string m_out;
    std::string m_beside;
};

} // namespace VelLox::Fuzz
