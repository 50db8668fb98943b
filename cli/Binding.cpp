/*
 * Wraps the C functions of the client library in methods that return strings and throw on failure.
 * The constructor loads the library and fills the function pointers; the methods then pass buffers
 * to the exports, and a result of 0 leads to RaiseLastError, which reads the library's own error
 * record into a Failure. Texts whose size is not known beforehand go through WholeText, which
 * repeats the call with a larger buffer, while lists of names get one large buffer and a single
 * call. The library keeps state between calls: Methods chooses the interface and SetParameter
 * stores values before CallWebMethod runs.
 */
#include "Binding.h"

#include "base/TextCut.h"

#include <limits>

namespace plomik::cli {

namespace {

// Lists of names are never cut by the library: a list that does not fit fails. These fit every
// catalogue a person keeps.
constexpr std::size_t kListCapacity = std::size_t{1} << 20;
// The first buffer for a text that comes with its size (`needed`); a larger text is asked for
// again in a buffer of its size.
constexpr std::size_t kTextCapacity = std::size_t{64} << 10;
// The buffers for an error record have fixed sizes, since LastError asks for each form of the
// record once and does not try again with more room.
constexpr std::size_t kMessageCapacity = std::size_t{64} << 10;
constexpr std::size_t kTypeCapacity = 256;
constexpr std::size_t kDescriptionCapacity = std::size_t{16} << 10;

// The exports take a signed 32-bit capacity. A larger buffer is announced as the highest such
// value, because a plain cast could turn its size negative.
std::int32_t Capacity(const std::vector<char>& buffer) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(buffer.size(), std::numeric_limits<std::int32_t>::max()));
}

std::string Text(const std::vector<char>& buffer) {
    return std::string(base::BufferText(buffer));
}

} // namespace

// "a,b" gives a and b, and "a,,b" keeps the empty item in the middle. After a closing comma, as in
// "a,", nothing is left and the loop ends, so no empty item follows.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        items.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

// Throws when the library or a required function is missing, so a Binding that exists has all the
// required pointers set. The optional ones may be null and are checked before use.
Binding::Binding(const std::string& libraryFile)
    : libraryFile_(libraryFile), library_(libraryFile) {
    if (!library_.IsLoaded())
        throw Failure(kExitLibraryNotLoadable, "nelze načíst klientskou knihovnu " + libraryFile +
                                                   ": " + library_.LoadError());
    const auto require = [this, &libraryFile](auto& slot, const char* name) {
        // The slot arrives as a reference, so the reference is stripped to get the function
        // pointer type that the lookup needs.
        slot = library_.Function<std::remove_reference_t<decltype(slot)>>(name);
        if (slot == nullptr)
            throw Failure(kExitLibraryNotLoadable,
                          "klientské knihovně " + libraryFile + " chybí funkce " + name);
    };
    require(getError_, "GetError");
    require(getErrorProperties_, "GetErrorProperties");
    require(getParameter_, "GetParameter");
    require(setParameter_, "SetParameter");
    require(callWebMethod_, "CallWebMethod");
    require(getSupportedInterfaces_, "GetSupportedInterfaces");
    require(getSupportedMethods_, "GetSupportedMethods");
    // Each optional export on its own: a library with the seven alone is complete.
    optional_ = library_.Functions<quendarix::OptionalExports>(quendarix::kOptionalExports);
}

ErrorRecord Binding::LastError() const {
    ErrorRecord record;
    std::vector<char> message(kMessageCapacity);
    std::vector<char> type(kTypeCapacity);
    std::vector<char> technical(kDescriptionCapacity);
    std::vector<char> user(kDescriptionCapacity);
    if (getErrorProperties_(message.data(), Capacity(message), type.data(), Capacity(type),
                            &record.code, &record.additionalCode, technical.data(),
                            Capacity(technical), user.data(), Capacity(user)) != 0) {
        record.message = Text(message);
        record.type = Text(type);
        record.technicalDescription = Text(technical);
        record.userDescription = Text(user);
    } else {
        // As the tool does: the message alone, the other parts absent.
        record = {};
        // The reset above also drops any codes that the failed call wrote into the record.
        if (getError_(message.data(), Capacity(message)) != 0)
            record.message = Text(message);
    }
    // Gives the user something to read even when both ways of asking yield no message.
    if (record.message.empty())
        record.message = "knihovna selhala a svou chybu nepopsala";
    return record;
}

// Belongs directly after the failed call, because the library is asked for its latest error only
// here.
void Binding::RaiseLastError() const {
    throw Failure(LastError());
}

void Binding::RequireExport(bool present, const char* name) const {
    if (!present)
        throw Failure(kExitExportMissing, "klientská knihovna " + libraryFile_ +
                                              " nemá volitelnou funkci " + name +
                                              ", kterou tento příkaz potřebuje (je starší "
                                              "verze?)");
}

// This check and the three after it can be run by themselves, before other work is begun. The
// methods that use these exports run them again, so calling them first is optional.
void Binding::RequireCatalogueReport() const {
    RequireExport(optional_.getCatalogueReport != nullptr, quendarix::kGetCatalogueReportName);
}

void Binding::RequireRequestTemplate() const {
    RequireExport(optional_.getRequestTemplate != nullptr, quendarix::kGetRequestTemplateName);
}

void Binding::RequireImportService() const {
    RequireExport(optional_.importService != nullptr, quendarix::kImportServiceName);
}

void Binding::RequireMethodAddressing() const {
    RequireExport(optional_.getMethodAddressing != nullptr, quendarix::kGetMethodAddressingName);
}

std::vector<std::string> Binding::Interfaces() {
    std::vector<char> list(kListCapacity);
    if (getSupportedInterfaces_(list.data(), Capacity(list)) == 0)
        RaiseLastError();
    // SplitList copies each name, so the result does not depend on the local buffer.
    return SplitList(base::BufferText(list));
}

// Has an effect beyond the list it returns: the interface named here is the one that a later
// CallWebMethod uses.
std::vector<std::string> Binding::Methods(const std::string& interfaceName) {
    std::vector<char> list(kListCapacity);
    if (getSupportedMethods_(interfaceName.c_str(), list.data(), Capacity(list)) == 0)
        RaiseLastError();
    return SplitList(base::BufferText(list));
}

void Binding::SetParameter(std::string_view name, const std::string& value) {
    // A string_view need not end in a zero character, so the name is copied before it is passed as
    // a C string.
    const std::string nameText(name);
    if (setParameter_(nameText.c_str(), value.c_str()) == 0)
        RaiseLastError();
}

void Binding::CallWebMethod() {
    if (callWebMethod_() == 0)
        RaiseLastError();
}

namespace {

// A text export with `needed`: asked again in a buffer of the size it needs, since a text is
// never cut. `write(buffer, capacity, needed)` returns the export's result.
template <typename Write> bool WholeText(Write write, std::string& text) {
    // A text that needs 100000 bytes fails in the first buffer of 65536, which is then replaced by
    // one of 100000 for the second call. The third attempt allows for a text that grew in between.
    // On false the caller raises the library's error.
    std::vector<char> buffer(kTextCapacity);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Set to 0 for each attempt, so that a failure which leaves it untouched is not taken for
        // a lack of room.
        std::int32_t needed = 0;
        if (write(buffer.data(), Capacity(buffer), &needed) != 0) {
            text = Text(buffer);
            return true;
        }
        if (needed <= Capacity(buffer))
            return false; // a failure other than the size
        buffer.assign(static_cast<std::size_t>(needed), '\0');
    }
    return false;
}

} // namespace

std::string Binding::CatalogueReport() {
    RequireCatalogueReport();
    std::string text;
    if (!WholeText(
            [this](char* buffer, std::int32_t capacity, std::int32_t* needed) {
                return optional_.getCatalogueReport(buffer, capacity, needed);
            },
            text))
        RaiseLastError();
    return text;
}

std::string Binding::RequestTemplate(const std::string& interfaceName,
                                     const std::string& methodName, std::int32_t flags) {
    RequireRequestTemplate();
    std::string text;
    if (!WholeText(
            [&](char* buffer, std::int32_t capacity, std::int32_t* needed) {
                return optional_.getRequestTemplate(interfaceName.c_str(), methodName.c_str(),
                                                    flags, buffer, capacity, needed);
            },
            text))
        RaiseLastError();
    return text;
}

std::string Binding::ValidateAnswer(const std::string& interfaceName, const std::string& methodName,
                                    const std::string& answerFile) {
    // Must come before the call below, which would otherwise go through a null pointer.
    RequireExport(optional_.validateAnswer != nullptr, quendarix::kValidateAnswerName);
    std::string reason;
    if (!WholeText(
            [&](char* buffer, std::int32_t capacity, std::int32_t* needed) {
                return optional_.validateAnswer(interfaceName.c_str(), methodName.c_str(),
                                                answerFile.c_str(), buffer, capacity, needed);
            },
            reason))
        RaiseLastError();
    // An empty reason means a valid answer. A check that could not be carried out does not end
    // here, since it has already thrown.
    return reason;
}

std::string Binding::MethodAddressing(const std::string& interfaceName,
                                      const std::string& methodName) {
    RequireMethodAddressing();
    std::string text;
    if (!WholeText(
            [&](char* buffer, std::int32_t capacity, std::int32_t* needed) {
                return optional_.getMethodAddressing(interfaceName.c_str(), methodName.c_str(),
                                                     buffer, capacity, needed);
            },
            text))
        RaiseLastError();
    return text;
}

std::string Binding::ImportService(const std::string& url, std::int32_t flags,
                                   const std::string& allowed) {
    // Required even when addresses are allowed and the other export does the work. That other one
    // is demanded only for a non-empty list, so a plain import also runs with a library that lacks
    // it.
    RequireImportService();
    if (!allowed.empty())
        RequireExport(optional_.importServiceAllowing != nullptr,
                      quendarix::kImportServiceAllowingName);
    // Called once only, in a buffer that holds any list of names: a second call would import
    // again.
    std::vector<char> list(kListCapacity);
    std::int32_t needed = 0;
    const std::int32_t done =
        allowed.empty()
            ? optional_.importService(url.c_str(), flags, list.data(), Capacity(list), &needed)
            : optional_.importServiceAllowing(url.c_str(), flags, allowed.c_str(), list.data(),
                                              Capacity(list), &needed);
    // Any failure is raised at once, a list too long for the buffer included; the size reported in
    // needed does not lead to another call.
    if (done == 0)
        RaiseLastError();
    return Text(list);
}

} // namespace plomik::cli
