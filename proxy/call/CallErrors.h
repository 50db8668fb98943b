#pragma once
// The Czech texts of a call's failures, in one place: the input the call itself checks (the
// interface, the method, the address, the request and its binary data) and the judgement of the
// answer. Each names the form field or what came back, so the user knows what to fix.

#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"
#include "common/Parameters.h"
#include "soap/Answer.h"
#include "transport/Transport.h"

#include <string>
#include <string_view>
#include <vector>

namespace quendarix::errors {

// Names the staging file of a request in a read error.
inline constexpr std::string_view kStagedRequestFile = "dočasného souboru s požadavkem";

// ---- Input (type kTypeInput)
LibraryError NoInterfaceChosen();
LibraryError NoMethodChosen();
LibraryError AmbiguousMethod(std::string_view name, std::string_view service);
LibraryError UnknownMethod(std::string_view name, std::string_view service);
LibraryError NoAddress(std::string_view service);
LibraryError NoRequest();
// The request marks a place for binary data, but no binary data file is named.
LibraryError MarkerWithoutFile();
// A binary data file (`binaryName` names it) is named, but the request marks no place for it.
LibraryError BinaryWithoutMarker(std::string_view binaryName);

// A value that would go into an HTTP header holds a control character (a line break could end the
// header and start another): the WSDL's soapAction or address (type kTypeCatalogue), a field.
LibraryError ActionControlCharacter(const Interface& service, std::string_view method);
LibraryError AddressControlCharacter(const Interface& service);
LibraryError FieldControlCharacter(Param param);
LibraryError DigestUserControlCharacter();

// ---- The answer
// An HTTP error status without a SOAP fault; a plain 400 suggests a client certificate when
// `suggestCertificate`.
LibraryError HttpStatusFailure(const HttpAnswer& answer, bool suggestCertificate);
LibraryError SoapFaultAnswer(const HttpAnswer& answer, const SoapFault& fault);
// `problem` says why the answer is not SOAP.
LibraryError NotSoapAnswer(const HttpAnswer& answer, std::string_view problem);
// The answer's WS-Addressing RelatesTo names other messages than `messageId`, the one sent.
LibraryError AnswerToOtherMessage(const HttpAnswer& answer,
                                  const std::vector<std::string>& relatesTo,
                                  std::string_view messageId);
// `detail` says what is wrong with the MTOM package.
LibraryError BrokenMtomAnswer(const HttpAnswer& answer, std::string_view detail);

} // namespace quendarix::errors
