#pragma once
// An answer judged against the schema of its method's output message in the WSDL description:
// libxml2's schema validator on the schemas that SchemaSet reads (the inline schemas of the
// description and what they import or include locally), the body's elements against the
// elements of the output message's parts (document/literal).

#include "catalogue/Catalogue.h"
#include "common/SoapVersion.h"
#include "schema/MethodMessage.h"

#include <libxml/xmlschemas.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quendarix::schema {

// The largest answer file that is validated.
inline constexpr std::uint64_t kMaxValidatedAnswerBytes = std::uint64_t{256} << 20;

// The output message of one method with the description's schemas compiled for it, so that the
// answers of many runs are judged without reading and compiling the schemas again.
class AnswerSchema {
public:
    // Throws LibraryError when the method cannot be judged: the description's schemas do not
    // compile, the method is rpc or encoded, or a part of the message is given by a type rather
    // than an element.
    static AnswerSchema Compile(const Interface& service, const Operation& operation);

    // Why the answer in `answerFile` is not valid, as ValidateAnswer says it.
    [[nodiscard]] std::string Judge(const std::filesystem::path& answerFile) const;

private:
    struct SchemaFree {
        void operator()(xmlSchema* schema) const;
    };

    AnswerSchema() = default;

    SoapVersion version_ = SoapVersion::Soap11;
    std::string operationName_;
    std::vector<Part> parts_;
    std::unique_ptr<xmlSchema, SchemaFree> schema_;
};

// Why the answer in `answerFile` is not valid against the output message of `operation`, as a
// Czech sentence with the validator's reason and line; empty when it is valid. Throws
// LibraryError when it cannot be judged: the file cannot be read or is not XML, the description's
// schemas do not compile, the method is rpc or encoded, or a part of the message is given by a
// type rather than an element.
std::string ValidateAnswer(const Interface& service, const Operation& operation,
                           const std::filesystem::path& answerFile);

} // namespace quendarix::schema
