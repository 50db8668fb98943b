#pragma once
// UTF-8 text of the library, the suite room and the settings as Qt's strings.

#include <QString>

#include <string_view>

namespace plomik {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace plomik
