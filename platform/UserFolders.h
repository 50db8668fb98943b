#pragma once
// The small file-system steps that the per-user stores share (their folders come from
// base/XdgFolders.h).

#include <filesystem>

namespace plomik {

// Creates each missing folder of `folder` with mode 0700; true when it is a folder afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

// Makes a folder's entries durable (after a file was created or renamed in it).
void SyncFolder(const std::filesystem::path& folder);

} // namespace plomik
