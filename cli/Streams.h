#pragma once
// plomik's output: whole writes on the standard descriptors (no stdio buffers, so the progress
// thread and the results never interleave half-written) and whole files.

#include "base/TempFolder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace plomik::cli {

// On a terminal, what plomik writes to standard output and standard error goes through
// TerminalText (TerminalText.h): it is shown, never obeyed. Files and pipes get it as it is.

// Whether standard output, or standard error, is a terminal: asked once, at the first question
// (the first write), and kept for the run, as a stream does not become another while plomik runs
// (`plomik test` writes a line per case).
bool OutIsTerminal();
bool ErrIsTerminal();

// The results, on standard output; a failed write is a Failure (exit status 5).
void WriteOut(std::string_view text);
// Messages, on standard error; a failed write is ignored (there is nowhere left to say it).
void WriteErr(std::string_view text) noexcept;
// plomik's own control of the terminal on standard error (the progress line's carriage
// returns): written as it is.
void WriteErrControl(std::string_view text) noexcept;
// plomik's own control of the terminal on standard output (the colours of `plomik test`): written
// as it is; the caller has made what came from elsewhere in it safe (TerminalText).
void WriteOutControl(std::string_view text);
// `text` as the whole new content of the file `path`, by the rules of the call's output file
// (base/FileReplacement.h): written beside it and renamed over it, a link replaced and not
// followed, a FIFO, socket or device refused, the mode of a file kept (a new one: 0666 less the
// umask).
void WriteFile(const std::string& path, std::string_view text);
// Copies the file `path` to standard output in blocks.
void CopyToOut(const std::string& path);
// The first line of standard input (without its line break), at most `limit` bytes, no NUL byte;
// with `prompt` and a terminal on standard input, the prompt goes to standard error and the
// typed text is not echoed (the echo comes back also when a signal ends or stops the program
// meanwhile). The result is wiped by its owner (see Secret).
void ReadLineFromIn(std::string& line, std::size_t limit, std::string_view prompt);
// Copies all of standard input into the new file `path`.
void CopyInToFile(const std::string& path);

// A private folder (0700) under $TMPDIR (else /tmp) for the files of one command, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder();

    [[nodiscard]] std::string File(std::string_view name) const;
    [[nodiscard]] const std::filesystem::path& Path() const { return folder_.Path(); }

private:
    base::TempFolder folder_;
};

// A text that holds a secret: wiped when replaced and when it goes.
class Secret {
public:
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { Wipe(); }

    [[nodiscard]] std::string& Text() { return text_; }
    [[nodiscard]] const std::string& Text() const { return text_; }
    void Wipe() noexcept;

private:
    std::string text_;
};

} // namespace plomik::cli
