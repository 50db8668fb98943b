#pragma once
// The first half of replacing a file as a whole: a new file beside the target, with the mode the
// target will have, to be renamed over it once it is complete. The client library writes a
// call's answer this way and plomik its -o files, so both follow the same rules:
// - a link at the target is replaced like any name, never followed (the rename replaces the
//   link; the new file is created with O_EXCL, so no link is followed there either);
// - a FIFO, socket or device at the target is refused: replacing it would break whatever uses
//   it, and opening it could block or reach a device;
// - a regular file keeps its permission bits (never setuid, setgid or sticky); a new file gets
//   0666 less the umask (applied by the kernel when the file is created, so a default ACL of
//   the folder takes its place as for any new file).

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace base {

struct ReplacementFile {
    int fd = -1;               // the new file, open for reading and writing; -1 on a refusal
    std::string temporary;     // its path (a hidden name in the target's folder)
    int error = 0;             // errno of a refusal: EISDIR for a folder, else what the system said
    mode_t notRegularMode = 0; // for a FIFO, socket or device at the target: its mode (error is 0)
};

// Creates the new file that is to replace `target`. The caller writes it, closes it and renames
// `temporary` over `target`, or removes `temporary` when the replacement is given up.
[[nodiscard]] ReplacementFile CreateReplacement(const std::filesystem::path& target);

} // namespace base
