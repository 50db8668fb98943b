/*
 * Runs one command line from its words to an exit status. RunCommandLine finds the command's row,
 * parses and checks the line and calls the handler, which opens the library through a Binding,
 * writes its result and returns success; failures leave as a thrown Failure. Import and Call
 * gather the parameters, read the password, set every parameter in the library and wipe their own
 * password, in that order. The library keeps state between calls, so order matters: Report lists
 * before it reads the report, and Call lists the methods before it calls one. RunState carries the
 * command's name and the state of the JSON output.
 */
#include "Commands.h"

#include "AddressCheck.h"
#include "Arguments.h"
#include "Binding.h"
#include "BrelimProduct.h"
#include "CatalogueReport.h"
#include "CommandTable.h"
#include "Failure.h"
#include "Help.h"
#include "Json.h"
#include "MethodAddressing.h"
#include "Progress.h"
#include "Streams.h"
#include "TestCommand.h"
#include "quendarix/QuendarixParameters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace plomik::cli {

namespace {

using quendarix::Param;

// Param values serve as array indexes in GivenParameters, so they must run from 0 to one less than
// this count.
constexpr std::size_t kParamCount = quendarix::kParameterNames.size();
// The longest password read from standard input.
constexpr std::size_t kPasswordLimit = std::size_t{64} << 10;
constexpr const char* kPasswordVariable = "PLOMIK_PASSWORD";
// Read only when the command line gives no proxy. Unlike the option, it may hold an address with a
// password.
constexpr const char* kProxyVariable = "PLOMIK_PROXY";

std::size_t Index(Param param) {
    return static_cast<std::size_t>(param);
}

std::string ParamName(Param param) {
    return std::string(quendarix::NameOf(param).name);
}

// The name must match a row of the library's table exactly. CollectParameters answers an empty
// result with an error that lists the valid names.
std::optional<Param> ParamNamed(std::string_view name) {
    for (const auto& row : quendarix::kParameterNames) {
        if (row.name == name)
            return row.param;
    }
    return std::nullopt;
}

// Starts with a semicolon because it is joined to the end of another message.
const std::string kPasswordAdvice = // NOLINT(cert-err58-cpp)
    std::string("; zadejte ho proměnnou prostředí ") + kPasswordVariable +
    " nebo volbou --password-stdin";

// The values given on the command line, by parameter; each one at most once.
class GivenParameters {
public:
    // A second value is refused, not taken over the first, whichever spellings were used. For
    // --proxy a --param Proxy=b the first call stores "--proxy" in how_, and the second finds the
    // slot filled and names both spellings. An empty value counts as given too, since the optional
    // is then set.
    void Give(Param param, std::string value, std::string how) {
        const std::size_t i = Index(param);
        if (values_[i])
            throw UsageError("parametr " + ParamName(param) + " je zadán dvakrát (" + how_[i] +
                             " a " + how + ")");
        values_[i] = std::move(value);
        how_[i] = std::move(how);
    }
    // The reference leads into this object, so a later Replace of the same parameter shows through
    // it.
    [[nodiscard]] const std::optional<std::string>& Value(Param param) const {
        return values_[Index(param)];
    }
    // Skips the check for a second value and leaves how_ alone. It is for values the program puts
    // in itself, such as a temporary file in place of "-".
    void Replace(Param param, std::string value) { values_[Index(param)] = std::move(value); }

private:
    std::array<std::optional<std::string>, kParamCount> values_;
    std::array<std::string, kParamCount> how_;
};

Failure AddressPasswordRefused() {
    return UsageError("adresa služby obsahuje heslo, které na příkazový řádek nepatří; jméno "
                      "zadejte volbou --user a heslo proměnnou prostředí " +
                      std::string(kPasswordVariable) + " nebo volbou --password-stdin");
}

// The row of an option of `command` that stands for a parameter, or null.
const Option* ParameterOption(const Command& command, std::string_view name) {
    // The test of `param` makes switches such as --json end in null, which the caller skips. The
    // pointer returned leads into the static tables, not into the spans of this list.
    for (const std::span<const Option> options :
         {command.options, command.transfer ? TransferOptions() : std::span<const Option>()}) {
        const auto found = std::find_if(options.begin(), options.end(), [name](const Option& row) {
            return row.name == name && row.param.has_value();
        });
        if (found != options.end())
            return &*found;
    }
    return nullptr;
}

// Turns each parsed option into at most one parameter. The addresses are tested after the loop,
// when --url and --param Url=x have ended in the same slot, so both spellings get the same check.
GivenParameters CollectParameters(const Invocation& invocation) {
    const ParsedArguments& parsed = invocation.parsed;
    GivenParameters given;
    for (const auto& [name, value] : parsed.options) {
        if (name == "param") {
            // The split is at the first equals sign, so a value may hold more of them: Url=x?a=b
            // gives the name Url and the value x?a=b.
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos)
                throw UsageError("--param potřebuje tvar NÁZEV=HODNOTA, ne „" + value + "“");
            const std::string paramName = value.substr(0, equals);
            const std::optional<Param> param = ParamNamed(paramName);
            if (!param) {
                std::string message = "neznámý parametr „" + paramName + "“; parametry knihovny:";
                for (const auto& row : quendarix::kParameterNames)
                    message.append(" ").append(row.name);
                throw UsageError(std::move(message));
            }
            // Pwd is a row of the library's table, so ParamNamed finds it and it has to be refused
            // here, before Give stores it.
            if (*param == Param::Pwd)
                throw UsageError("heslo (parametr Pwd) se na příkazovém řádku nezadává: viděli "
                                 "by ho ostatní uživatelé v seznamu procesů a zůstalo by "
                                 "v historii příkazů" +
                                 kPasswordAdvice);
            given.Give(*param, value.substr(equals + 1), "--param " + paramName);
            continue;
        }
        const Option* option = ParameterOption(invocation.command, name);
        if (option == nullptr)
            continue;
        // A switch has no typed text, so its row supplies the value: --insecure gives "true".
        given.Give(*option->param, option->TakesValue() ? value : std::string(option->flagValue),
                   "--" + std::string(name));
    }
    if (const auto& url = given.Value(Param::Url); url && HasPasswordInAddress(*url))
        throw AddressPasswordRefused();
    if (const auto& proxy = given.Value(Param::Proxy); proxy && HasPasswordInAddress(*proxy))
        throw UsageError("adresa proxy serveru obsahuje heslo, které na příkazový řádek "
                         "nepatří; proxy server s heslem zadejte proměnnou prostředí " +
                         std::string(kProxyVariable));
    // This comes after the password test, which is why the variable may carry a password. --param
    // Proxy= with nothing after it counts as given and keeps the variable out.
    if (!given.Value(Param::Proxy)) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread yet
        if (const char* proxy = std::getenv(kProxyVariable); proxy != nullptr && proxy[0] != '\0')
            given.Replace(Param::Proxy, proxy);
    }
    return given;
}

} // namespace

// --password-stdin wins over the environment variable. With neither, the Secret stays as the
// caller made it, empty in Import and Call.
void ReadPassword(const ParsedArguments& parsed, Secret& password) {
    if (parsed.Has("password-stdin")) {
        ReadLineFromIn(password.Text(), kPasswordLimit, "Heslo: ");
        return;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread yet
    if (const char* text = std::getenv(kPasswordVariable); text != nullptr)
        password.Text().assign(text);
}

namespace {

// Every parameter, in the table's order, as the tool sets them before a call: the given value or
// the empty text.
void SetAllParameters(Binding& library, const GivenParameters& given, const Secret& password) {
    // Going through the whole table leaves no parameter at an earlier value. Pwd is taken from the
    // Secret because CollectParameters lets no password into `given`.
    for (const auto& row : quendarix::kParameterNames) {
        if (row.param == Param::Pwd)
            library.SetParameter(row.name, password.Text());
        else
            library.SetParameter(row.name, given.Value(row.param).value_or(std::string()));
    }
}

// Sets the password empty again when the command ends, so that the library wipes its copy.
class PasswordReset {
public:
    explicit PasswordReset(Binding& library) : library_(library) {}
    // A copy would empty the password when it ended, perhaps before the call had used it.
    PasswordReset(const PasswordReset&) = delete;
    PasswordReset& operator=(const PasswordReset&) = delete;
    // Runs on a normal return and when an exception passes through. SetParameter may throw, and an
    // exception that left a destructor would end the program. The Binding must be declared before
    // this object, so that it is still alive here.
    ~PasswordReset() {
        try {
            library_.SetParameter(quendarix::NameOf(Param::Pwd).name, std::string());
        } catch (...) { // NOLINT(bugprone-empty-catch): the command's own outcome counts
        }
    }

private:
    Binding& library_;
};

// An empty list gives empty text, not a blank line.
std::string Lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += item + "\n";
    return text;
}

// The flag is set after the write, so a write that throws leaves it unset.
void WriteJson(RunState& state, const Json& json) {
    WriteOut(JsonOutput(json));
    state.jsonWritten = true;
}

// A list of names: a JSON array with --json, else one per line.
void WriteNames(RunState& state, const std::vector<std::string>& names) {
    if (state.json)
        WriteJson(state, JsonTexts(names));
    else
        WriteOut(Lines(names));
}

// plomik methods --addressing (MethodAddressing.h).
void WriteAddressing(RunState& state, Binding& library, const std::string& interfaceName,
                     const std::vector<std::string>& names) {
    // All answers are collected before anything is written, so a failure at a later method leaves
    // no partial list on standard output.
    std::vector<MethodAddressing> methods;
    methods.reserve(names.size());
    for (const std::string& name : names)
        methods.push_back({name, library.MethodAddressing(interfaceName, name)});
    if (state.json)
        WriteJson(state, AddressingJson(methods));
    else
        WriteOut(AddressingTable(methods));
}

// Czech has one form for 1, another for 2 to 4 and a third for the rest: 3 gives "3 soubory", 5
// gives "5 souborů".
std::string FilesWord(std::size_t count) {
    if (count == 1)
        return "1 soubor";
    if (count >= 2 && count <= 4)
        return std::to_string(count) + " soubory";
    return std::to_string(count) + " souborů";
}

// A note on standard error when the listing skipped files (and the library can tell).
void NoteSkippedFiles(Binding& library) {
    // The report is an optional function of the library, and the listing is complete without it.
    if (!library.HasCatalogueReport())
        return;
    try {
        const std::size_t skipped = base::ReadCatalogueReport(library.CatalogueReport()).size();
        if (skipped > 0)
            WriteErr("plomik: katalog přeskočil " + FilesWord(skipped) +
                     " WSDL, které nelze číst (podrobnosti: plomik report)\n");
    } catch (const Failure&) { // NOLINT(bugprone-empty-catch): only a note; the list stands
    }
}

} // namespace

// ---- the handlers of the table's rows, each after the shared opening ----------------------------

int Interfaces(const Invocation& /*invocation*/, RunState& state) {
    Binding library(brelim::kLibraryFile);
    const std::vector<std::string> names = library.Interfaces();
    WriteNames(state, names);
    // The report belongs to the listing just made, so this must follow it. The note goes to
    // standard error and can't get into the list or the JSON.
    NoteSkippedFiles(library);
    return kExitSuccess;
}

int Methods(const Invocation& invocation, RunState& state) {
    const ParsedArguments& parsed = invocation.parsed;
    Binding library(brelim::kLibraryFile);
    // Required before the listing, so a library without the function fails before any other work.
    if (parsed.Has("addressing"))
        library.RequireMethodAddressing();
    const std::vector<std::string> names = library.Methods(parsed.operands[0]);
    if (parsed.Has("addressing")) {
        WriteAddressing(state, library, parsed.operands[0], names);
        return kExitSuccess;
    }
    WriteNames(state, names);
    return kExitSuccess;
}

int Template(const Invocation& invocation, RunState& /*state*/) {
    const ParsedArguments& parsed = invocation.parsed;
    Binding library(brelim::kLibraryFile);
    library.RequireRequestTemplate();
    const std::int32_t flags = parsed.Has("envelope") ? QUENDARIX_TEMPLATE_ENVELOPE : 0;
    const std::string text = library.RequestTemplate(parsed.operands[0], parsed.operands[1], flags);
    const std::optional<std::string> output = parsed.Value("output");
    // Both a missing -o and "-" mean standard output.
    if (output && *output != "-")
        WriteFile(*output, text);
    else
        WriteOut(text);
    return kExitSuccess;
}

namespace {

// The addresses on other servers that a refused import names, one per line; none for another
// failure.
std::vector<std::string> OtherServers(const Failure& failure) {
    // An empty result also stands for every other kind of failure, which ImportAllowing then
    // passes on unchanged.
    std::vector<std::string> addresses;
    const auto& record = failure.Record();
    if (!record || record->type != "katalog-chyba" ||
        record->code != QUENDARIX_IMPORT_ELSEWHERE_CODE)
        return addresses;
    std::string_view rest = record->technicalDescription;
    while (!rest.empty()) {
        // Without a newline, find gives npos and min cuts it to the size. For "a\n\nb" the rounds
        // take "a", skip the empty line and take "b"; the min in remove_prefix keeps the last step
        // from going past the end.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0)
            addresses.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return addresses;
}

// Imports the service. Documents on other servers are fetched only with --other-servers, and
// then each one is named on standard error before it is fetched: every attempt that names new
// ones is followed by one that allows them (the library lists one level at a time), at most
// kMaxImportAttempts in all.
std::string ImportAllowing(Binding& library, const std::string& url, std::int32_t flags,
                           bool otherServers) {
    constexpr int kMaxImportAttempts = 16;
    std::string allowed;
    for (int attempt = 1;; ++attempt) {
        try {
            // Lives inside the try block, so the progress display has ended before the handler
            // below writes to standard error.
            const Progress progress("stahování služby běží");
            return library.ImportService(url, flags, allowed);
        } catch (const Failure& failure) {
            const std::vector<std::string> addresses = OtherServers(failure);
            if (addresses.empty())
                throw;
            if (!otherServers) {
                // The record surely exists, because OtherServers read the addresses from it. A
                // copy gets the hint and keeps the other fields.
                ErrorRecord record = *failure.Record();
                record.message += " Volba --other-servers je stáhne (každou adresu vypíše).";
                throw Failure(std::move(record));
            }
            // Stops before naming addresses that would no longer be fetched.
            if (attempt == kMaxImportAttempts)
                throw;
            bool added = false;
            for (const std::string& address : addresses) {
                // The newlines on both sides make this a match of whole lines. With "ab" allowed,
                // "a" is sought as a full line and not found, so it still counts as new.
                if (("\n" + allowed).find("\n" + address + "\n") != std::string::npos)
                    continue;
                WriteErr("plomik: stahuje se i z jiného serveru: " + address + "\n");
                allowed += address + "\n";
                added = true;
            }
            // The library refused although every address it names is already allowed. The next
            // attempt would send the same list, so the failure goes out instead.
            if (!added)
                throw;
        }
    }
}

} // namespace

int Import(const Invocation& invocation, RunState& state) {
    const ParsedArguments& parsed = invocation.parsed;
    // The address is an operand, so the checks in CollectParameters don't see it.
    if (HasPasswordInAddress(parsed.operands[0]))
        throw AddressPasswordRefused();
    const GivenParameters given = CollectParameters(invocation);
    Binding library(brelim::kLibraryFile);
    library.RequireImportService(); // before the password is read
    Secret password;
    ReadPassword(parsed, password);
    // Made before the password is set, so the password is emptied even if SetAllParameters fails
    // midway.
    const PasswordReset reset(library);
    SetAllParameters(library, given, password);
    password.Wipe();
    const std::int32_t flags = parsed.Has("replace") ? QUENDARIX_IMPORT_REPLACE : 0;
    const std::string list =
        ImportAllowing(library, parsed.operands[0], flags, parsed.Has("other-servers"));
    const std::vector<std::string> names = SplitList(list);
    WriteNames(state, names);
    return kExitSuccess;
}

int Report(const Invocation& /*invocation*/, RunState& state) {
    Binding library(brelim::kLibraryFile);
    library.RequireCatalogueReport();
    // The report is of the last listing: list first. A listing that fails (no file readable)
    // still leaves its report, which says why.
    std::optional<Failure> listing;
    try {
        library.Interfaces();
    } catch (const Failure& failure) {
        listing = failure;
    }
    const std::vector<base::SkippedFile> files =
        base::ReadCatalogueReport(library.CatalogueReport());
    // With no entries to explain the failure, an empty table would claim that nothing was skipped,
    // so only the failure goes out.
    if (listing && files.empty())
        throw *listing;
    if (state.json)
        WriteJson(state, ReportJson(files));
    else
        WriteOut(ReportTable(files));
    // The report is written by now, but the exit status must still be that of the failed listing.
    if (listing)
        throw *listing;
    return kExitSuccess;
}

int Call(const Invocation& invocation, RunState& state) {
    const ParsedArguments& parsed = invocation.parsed;
    GivenParameters given;
    // The method goes in first, so --param Method=x meets a filled slot and is refused as a second
    // value.
    given.Give(Param::Method, parsed.operands[1], "METODA");
    {
        GivenParameters options = CollectParameters(invocation);
        for (const auto& row : quendarix::kParameterNames) {
            if (const auto& value = options.Value(row.param))
                given.Give(row.param, *value, "--param " + std::string(row.name));
        }
    }
    // `input` and `output` refer into `given` and will show the temporary paths after the Replace
    // calls below. What the user asked for is therefore kept in the two bools now.
    const std::optional<std::string>& input = given.Value(Param::InputFile);
    const bool inputFromStdin = input && *input == "-";
    const std::optional<std::string>& output = given.Value(Param::OutputFile);
    const bool outputToStdout = !output || *output == "-";
    // Standard input can be read through only once. This and the next two checks come before the
    // library is opened and before anything is read.
    if (inputFromStdin && parsed.Has("password-stdin"))
        throw UsageError(
            "standardní vstup nemůže nést požadavek (-i -) i heslo (--password-stdin)");
    if (state.json && output && *output == "-")
        throw UsageError("s volbou --json patří standardní výstup výsledku; odpověď uložte "
                         "volbou -o SOUBOR");
    if (outputToStdout && given.Value(Param::UseMtomFiles))
        throw UsageError("přílohy odpovědi MTOM do souborů (--mtom-files) potřebují -o SOUBOR");

    Binding library(brelim::kLibraryFile);
    Secret password;
    ReadPassword(parsed, password);
    // Declared out here because the request must last through the call and the answer until it is
    // copied out. A folder is made only when one of them needs it.
    std::optional<TempFolder> temp;
    if (inputFromStdin || (outputToStdout && !state.json))
        temp.emplace();
    if (inputFromStdin) {
        const std::string request = temp->File("request.xml");
        CopyInToFile(request);
        given.Replace(Param::InputFile, request);
    }
    std::string answer;
    if (outputToStdout) {
        // With --json and no -o the path stays empty: no answer is copied out and the JSON result
        // has null for `output`.
        answer = state.json ? std::string() : temp->File("answer.xml");
        given.Replace(Param::OutputFile, answer);
    }

    library.Methods(parsed.operands[0]); // chooses the interface of the call
    const PasswordReset reset(library);
    SetAllParameters(library, given, password);
    password.Wipe();
    // The failure is kept, not thrown at once, so that the answer can still be copied. The inner
    // block ends the progress display before that output starts.
    std::optional<Failure> failure;
    {
        const Progress progress("volání běží");
        try {
            library.CallWebMethod();
        } catch (const Failure& error) {
            failure = error;
        }
    }
    // What the service answered goes out also with a failure (a SOAP fault, an error page).
    std::error_code ignored;
    // This form of exists reports an error as false and doesn't throw. If the call ended before an
    // answer was saved, nothing is copied.
    if (outputToStdout && !answer.empty() && std::filesystem::exists(answer, ignored))
        CopyToOut(answer);
    // Thrown before the JSON below, so a failed call never writes a result object that looks like
    // success.
    if (failure)
        throw *failure;
    if (state.json) {
        const std::string kept = given.Value(Param::OutputFile).value_or(std::string());
        WriteJson(state, Json{{"output", kept.empty() ? Json(nullptr) : JsonText(kept)}});
    }
    return kExitSuccess;
}

int Help(const Invocation& invocation, RunState& state) {
    const std::span<const std::string> args = invocation.args;
    state.command.clear(); // a mistake here is pointed to the main help
    if (args.empty()) {
        WriteOut(MainHelp());
        return kExitSuccess;
    }
    const std::string text = CommandHelp(args[0]);
    // An unknown command is reported before a surplus argument: "help x y" with an unknown x
    // complains of x.
    if (text.empty() || args.size() > 1)
        throw UsageError(text.empty() ? "neznámý příkaz „" + args[0] + "“"
                                      : "nadbytečný argument „" + args[1] + "“");
    WriteOut(text);
    return kExitSuccess;
}

int RunCommandLine(std::span<const std::string> args, RunState& state) {
    if (args.empty())
        throw UsageError("chybí příkaz");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
        WriteOut(MainHelp());
        return kExitSuccess;
    }
    if (first == "--version" || first == "-V") {
        WriteOut(VersionText());
        return kExitSuccess;
    }
    // A lone "-" is not taken for an option and ends as an unknown command.
    if (first.size() > 1 && first[0] == '-')
        throw UsageError("neznámá volba „" + first + "“");
    const Command* command = FindCommand(first);
    if (command == nullptr)
        throw UsageError("neznámý příkaz „" + first + "“");
    // Set only for a name found in the table, so the errors above leave it untouched.
    state.command = first;
    const std::span<const std::string> rest = args.subspan(1);
    // The empty ParsedArguments is a temporary that lives until the handler returns, so the
    // reference in Invocation holds.
    if (command->rawArguments)
        return command->handler({*command, rest, ParsedArguments{}}, state);
    // The opening that every other command shares.
    const std::vector<Option> options = OptionsOf(*command);
    const ParsedArguments parsed = ParseArguments(rest, options);
    // Tested before the operands are counted, so "call --help" works without the two that call
    // needs.
    if (parsed.Has("help")) {
        WriteOut(CommandHelp(command->name));
        return kExitSuccess;
    }
    state.json = parsed.Has("json");
    if (parsed.operands.size() < command->minOperands)
        throw UsageError("chybí argument: " + std::string(command->missing.empty()
                                                              ? command->operands
                                                              : command->missing));
    // The index is that of the first operand too many: with a maximum of 1 and the operands a and
    // b, the error names b. With kAnyCount, the largest size there is, the test is never true.
    if (parsed.operands.size() > command->maxOperands)
        throw UsageError("nadbytečný argument „" + parsed.operands[command->maxOperands] + "“");
    return command->handler({*command, rest, parsed}, state);
}

} // namespace plomik::cli
