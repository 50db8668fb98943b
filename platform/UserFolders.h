#pragma once
// The user's own folders, and the small file-system steps that the per-user stores share.

#include <filesystem>

namespace plomik {

// $<variable> when it is an absolute path, else the home folder joined with `fallback`
// (".config", ".local/share"); empty when neither is known.
std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& fallback);

// Creates each missing folder of `folder` with mode 0700; true when it is a folder afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

// Makes a folder's entries durable (after a file was created or renamed in it).
void SyncFolder(const std::filesystem::path& folder);

} // namespace plomik
