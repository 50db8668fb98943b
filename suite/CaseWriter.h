#pragma once
// Writing a case file from what a form holds (the dialog's "Uložit jako testovací případ…"): the
// keys that CaseFile.cpp reads, the files relative to the case file, the expectation that the call
// succeeds, and never a password.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plomik::suite {

struct CaseDraft {
    std::filesystem::path file; // where the case goes
    std::string interfaceName;
    std::string method;
    std::filesystem::path request; // the request file
    // The form's values by the contract's name, as a run sets them. Left out: the password, the
    // method, the request and output files (the case names them otherwise), empty values and
    // values that stand for the library's own default.
    std::map<std::string, std::string> parameters;
    std::optional<std::filesystem::path> sameAs; // the stored answer to compare with
};

struct WrittenCase {
    std::string text;
    // The parameters (Url, Proxy) whose address carried a password, written without it.
    std::vector<std::string> withoutPassword;
};

// The case file's text. Relative files of the draft are taken relative to the current folder, as
// the library takes them.
WrittenCase CaseFileText(const CaseDraft& draft);

} // namespace plomik::suite
