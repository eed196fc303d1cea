#pragma once

#include "common/FileName.h"

#include <filesystem>
#include <string>

namespace VelLox {

class IFileScan
{
public:
    virtual ~IFileScan() = default;
    virtual bool hasItems() const = 0;
    virtual void next() = 0;
    virtual std::string getName() const = 0;
    virtual bool isFile() const = 0;
    virtual bool isDir() const = 0;
    virtual bool isRealDir() const = 0;
};

// The entries of one folder, without "." and "..", in the operating system's order. A folder that
// cannot be opened gives an empty scan.
class FileScan : public virtual IFileScan
{
public:
    explicit FileScan(const FileName& folder);

    bool hasItems() const override;
    void next() override;
    std::string getName() const override;
    // These follow symbolic links.
    bool isFile() const override;
    bool isDir() const override;
    // A folder that is not reached through a symbolic link, so a walk down the tree never leaves it.
    bool isRealDir() const override;

    FileName getFullName() const;

private:
    std::filesystem::directory_iterator m_current;
    std::filesystem::directory_iterator m_end;
};

} // namespace VelLox
