#pragma once
// An answer judged against the schema of its method's output message in the WSDL description:
// libxml2's schema validator on the schemas that SchemaSet reads (the inline schemas of the
// description and what they import or include locally), the body's elements against the
// elements of the output message's parts (document/literal).

#include "catalogue/Catalogue.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quendarix::schema {

// The largest answer file that is validated.
inline constexpr std::uint64_t kMaxValidatedAnswerBytes = std::uint64_t{256} << 20;

// Why the answer in `answerFile` is not valid against the output message of `operation`, as a
// Czech sentence with the validator's reason and line; empty when it is valid. Throws
// LibraryError when it cannot be judged: the file cannot be read or is not XML, the description's
// schemas do not compile, the method is rpc or encoded, or a part of the message is given by a
// type rather than an element.
std::string ValidateAnswer(const Interface& service, const Operation& operation,
                           const std::filesystem::path& answerFile);

} // namespace quendarix::schema
