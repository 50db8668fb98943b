/*
 * Keeps the library's parameter values as text and turns that text into checked values for its
 * callers. A name is looked up in kParams, and the enum value found there indexes the array of
 * strings. Storing does not check a value: Set accepts a malformed time-out, which fails only when
 * its parser reads it. The parsers share no state with the store; each trims the text it is given
 * and maps a blank one to a default. Failures are thrown as LibraryError of the input type.
 */
#include "common/Parameters.h"

#include "common/ErrorText.h"
#include "common/LibraryError.h"
#include "common/Text.h"

#include <charconv>

namespace quendarix {

namespace {

// Since this never returns, a caller may use an optional right after the check that leads here,
// and a parser may end with it instead of a return.
[[noreturn]] void Invalid(const std::string& message) {
    throw LibraryError(message, kTypeInput);
}

using errors::Quoted;

// A whole decimal number of only digits, no sign, no spaces; nullopt on anything else or overflow.
template <typename T> std::optional<T> Digits(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The empty test comes first because front() needs at least one character. from_chars stops at
    // the first character that is no digit without reporting an error: "90s" gives 90 with ptr at
    // the "s", so only the comparison with end refuses it.
    if (text.empty() || text.front() == '-' || text.front() == '+' || ec != std::errc{} ||
        ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

// The comparison is exact, so "url" does not find "Url". An unknown name is no error here; Set and
// Get turn it into one.
std::optional<Param> FindParam(std::string_view name) {
    for (const ParamInfo& info : kParams) {
        if (info.name == name)
            return info.param;
    }
    return std::nullopt;
}

namespace {

// The values that hold a secret: the password, and a URL or proxy address with credentials.
bool HoldsSecret(Param param) {
    return param == Param::Pwd || param == Param::Url || param == Param::Proxy;
}

} // namespace

Parameters::~Parameters() {
    for (const ParamInfo& info : kParams) {
        // Freeing a string does not clear its memory, so a secret has to be overwritten before the
        // array's own destructors run.
        std::string& value = values_[static_cast<std::size_t>(info.param)];
        if (HoldsSecret(info.param))
            Wipe(value);
    }
}

void Parameters::Set(std::string_view name, std::string_view value) {
    const auto param = FindParam(name);
    if (!param)
        Invalid("Neznámý parametr " + Quoted(name) + ".");
    SetValue(*param, value);
}

// `value` must not point into the slot being set: for a secret, the wipe would zero it before it
// is copied.
void Parameters::SetValue(Param param, std::string_view value) {
    std::string& slot = values_[static_cast<std::size_t>(param)];
    if (HoldsSecret(param)) {
        // Wipe the old secret before its buffer may be reused or freed.
        Wipe(slot);
    }
    slot.assign(value);
}

// Only the password is refused here; the URL and the proxy address are wiped like it but can be
// read back. Value() has no such check, so code that needs the password takes it from there.
const std::string& Parameters::Get(std::string_view name) const {
    const auto param = FindParam(name);
    if (!param)
        Invalid("Neznámý parametr " + Quoted(name) + ".");
    if (*param == Param::Pwd)
        Invalid("Heslo (parametr „Pwd“) nelze přečíst zpět.");
    return Value(*param);
}

long ParseTimeout(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty())
        return kDefaultTimeoutSeconds;
    std::optional<long> seconds;
    // A text without a colon is taken as plain seconds. One with a colon must have the full
    // three-part shape, so "01:30" leaves `seconds` empty and is refused below.
    if (trimmed.find(':') == std::string_view::npos) {
        seconds = Digits<long>(trimmed);
    } else if (trimmed.size() >= 7 && trimmed[trimmed.size() - 3] == ':' &&
               trimmed[trimmed.size() - 6] == ':') {
        // hh:mm:ss, hours of one or more digits, minutes and seconds of two, each below 60.
        const auto hours = Digits<long>(trimmed.substr(0, trimmed.size() - 6));
        // The parts are cut by their distance from the end, which lets the hours have one digit or
        // more. In "00:01:30", of size 8, the minutes start at 3 and the seconds at 6, giving 0 +
        // 60 + 30 = 90. Limiting the hours before multiplying keeps the sum from overflowing;
        // "24:00:01" gets through here as 86401 and is left to the range check.
        const auto minutes = Digits<long>(trimmed.substr(trimmed.size() - 5, 2));
        const auto secs = Digits<long>(trimmed.substr(trimmed.size() - 2, 2));
        if (hours && minutes && secs && *minutes < 60 && *secs < 60 && *hours <= 24)
            seconds = *hours * 3600 + *minutes * 60 + *secs;
    }
    if (!seconds || *seconds < 1 || *seconds > kMaxTimeoutSeconds) {
        Invalid("Neplatný časový limit " + Quoted(text) + " v poli „" +
                std::string(Info(Param::Timeout).field) +
                "“: zadejte celé sekundy (např. 90) nebo hh:mm:ss (např. 00:01:30), od 1 "
                "sekundy do 24 hodin.");
    }
    return *seconds;
}

std::uint64_t ParseMaxMessageSize(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty())
        return kDefaultMaxMessageSize;
    // A number too large for 64 bits comes back as nullopt. One that fits only the unsigned type,
    // such as 9223372036854775808, is parsed and then refused by the upper bound. Zero is an
    // error, not a way to ask for no limit.
    const auto bytes = Digits<std::uint64_t>(trimmed);
    // libcurl takes the limit as a signed 64-bit size.
    if (!bytes || *bytes < 1 || *bytes > static_cast<std::uint64_t>(INT64_MAX)) {
        Invalid("Neplatná maximální velikost zprávy " + Quoted(text) + " v poli „" +
                std::string(Info(Param::MaxMessageSize).field) +
                "“: zadejte kladný počet bajtů (např. 65536).");
    }
    return *bytes;
}

// `param` serves only to name the switch in the message. Other common spellings such as "1" or
// "yes" are errors, not false.
bool ParseSwitch(Param param, std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || EqualsNoCase(trimmed, "false"))
        return false;
    if (EqualsNoCase(trimmed, "true"))
        return true;
    Invalid("Neplatná hodnota " + Quoted(text) + " parametru „" + std::string(Info(param).name) +
            "“ (přepínač „" + std::string(Info(param).field) +
            "“): očekává se „true“ nebo „false“.");
}

PasswordSecurity ParsePasswordSecurity(std::string_view text) {
    struct Choice {
        std::string_view name;
        PasswordSecurity value;
    };
    static constexpr std::array<Choice, 4> kChoices{{
        {"Plain-text", PasswordSecurity::PlainText},
        {"Hashed", PasswordSecurity::Hashed},
        {"Http-basic", PasswordSecurity::HttpBasic},
        {"Http-digest", PasswordSecurity::HttpDigest},
    }};
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty())
        return PasswordSecurity::Hashed;
    // The whole word has to match, apart from letter case. The message below lists the names by
    // hand, so a change to kChoices has to be repeated there.
    for (const Choice& choice : kChoices) {
        if (EqualsNoCase(trimmed, choice.name))
            return choice.value;
    }
    Invalid("Neplatná hodnota " + Quoted(text) +
            " parametru „PasswordSecurity“ (způsob předání hesla): očekává se „Plain-text“, "
            "„Hashed“, „Http-basic“ nebo „Http-digest“.");
}

TlsVersion ParseSecurityProtocol(std::string_view text) {
    struct Choice {
        std::string_view name;
        TlsVersion value;
    };
    static constexpr std::array<Choice, 4> kChoices{{
        {"Tls", TlsVersion::Tls10},
        {"Tls11", TlsVersion::Tls11},
        {"Tls12", TlsVersion::Tls12},
        {"Tls13", TlsVersion::Tls13},
    }};
    const std::string_view trimmed = Trim(text);
    const std::string field(Info(Param::SecurityProtocol).field);
    if (trimmed.empty())
        return TlsVersion::Default;
    for (const Choice& choice : kChoices) {
        if (EqualsNoCase(trimmed, choice.name))
            return choice.value;
    }
    // Ssl3 is kept out of kChoices so that it fails with its own explanation instead of being
    // reported as an unknown protocol.
    if (EqualsNoCase(trimmed, "Ssl3")) {
        Invalid("Protokol SSL 3.0 (Ssl3) není podporován: je prolomený a použitá knihovna TLS jej "
                "nenabízí. V poli „" +
                field + "“ zvolte Výchozí, Tls12 nebo Tls13.");
    }
    Invalid("Neznámý protokol " + Quoted(text) + " v poli „" + field +
            "“: očekává se Výchozí (prázdná hodnota), Tls, Tls11, Tls12 nebo Tls13.");
}

} // namespace quendarix
