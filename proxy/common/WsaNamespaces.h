#pragma once
// The namespaces of WS-Addressing headers: WS-Addressing 1.0 and the 2004/08 submission.

#include <string_view>

namespace quendarix {

inline constexpr std::string_view kWsaNamespace = "http://www.w3.org/2005/08/addressing";
inline constexpr std::string_view kWsaSubmissionNamespace =
    "http://schemas.xmlsoap.org/ws/2004/08/addressing";

} // namespace quendarix
