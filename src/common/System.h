#pragma once

#include "common/FileName.h"

namespace VelLox {

class DateTime;

// Every touch of the local disk goes through these functions. Apart from makeDirectory, failures are
// reported by the result and leave unchanged what could not be changed.
namespace System {

FileName getHomeDirectory();
// The user's library folder: $XDG_DATA_HOME, by default ~/.local/share.
FileName getAppDataDirectory();
// The user's Logs folder: $XDG_STATE_HOME, by default ~/.local/state.
FileName getLogsDirectory();
// $TMPDIR, or /tmp when it is not set.
FileName getTempDirectory();
FileName getCurrentDirectory();

// Creates the folder and every missing folder above it; true when at least one was created.
// Throws VelLox::Exception for an empty path, a level that exists as a file, or a level that cannot be
// made. Creations are serialised for the whole process.
bool makeDirectory(const FileName& path);

// These follow symbolic links.
bool isDir(const FileName& path);
bool isFile(const FileName& path);
bool exists(const FileName& path);

// Sets the access and modification times to the whole seconds of `time`.
bool setFileModifyTime(const FileName& path, const DateTime& time);
// Linux keeps no settable creation date: does nothing and returns true.
bool setFileCreatedTime(const FileName& path, const DateTime& time);

// Copies the whole content (an empty file included) into `to`, created or truncated. A source that
// cannot be opened leaves `to` untouched; a copy that fails later leaves `to` behind.
bool copyFile(const FileName& from, const FileName& to);
bool setAttributes(const FileName& path, unsigned short mode);
// Renames in one step on one volume, replacing an existing target file.
bool moveFile(const FileName& from, const FileName& to);

// Removes a file (or a symbolic link itself, whatever it points to).
bool deleteFile(const FileName& path);
// Deletes every entry of the folder. A link to a folder is removed, never followed. After the first
// failure nothing more is deleted and the result is false.
bool deleteDirectoryContents(const FileName& path);
// True at once when the path is no existing folder. A symbolic link is removed itself.
bool deleteDirectory(const FileName& path, bool recursive);
// A folder with everything in it, or anything else as a file.
void deleteItem(const FileName& path);

// The path itself when nothing exists there, else the first free "stem(n).ext" beside it.
FileName getNoOverwriteFilename(const FileName& path);

void sleepms(int milliseconds);
bool isDebuggerAttached();

} // namespace System
} // namespace VelLox
