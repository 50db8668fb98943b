#include "Help.h"

#include "BrelimProduct.h"
#include "CommandTable.h"
#include "ExitStatus.h"
#include "TerminalText.h"

namespace plomik::cli {

namespace {

// Where the main help's list of commands has their summaries.
constexpr std::size_t kCommandColumn = 29;

// After the transfer's options, in the help of each command that takes them.
constexpr std::string_view kPasswordNote =
    R"(Heslo (parametr Pwd) se nikdy nezadává na příkazovém řádku, kde by je viděli ostatní uživatelé
v seznamu procesů a zůstalo by v historii příkazů: čte se z proměnné prostředí PLOMIK_PASSWORD,
nebo s volbou --password-stdin z prvního řádku standardního vstupu (na terminálu bez opisu).
Totéž platí pro heslo v adrese (--url, --proxy) v každém zápisu, který čte libcurl (i http:/…
s jedním lomítkem): proxy server s heslem lze zadat proměnnou PLOMIK_PROXY.
)";

std::string PadRight(std::string text, std::size_t width) {
    const std::size_t has = TextWidth(text);
    if (has < width)
        text.append(width - has, ' ');
    return text;
}

// The options' lines: "  -o, --output SOUBOR  help", the help from `column` on, each further line
// of it under the first; an option too wide for the column has its help on the lines below.
std::string OptionLines(std::span<const Option> options, std::size_t column) {
    std::string text;
    for (const Option& option : options) {
        std::string left = option.shortName != 0 ? std::string("  -") + option.shortName + ", --"
                                                 : std::string("      --");
        left.append(option.name);
        if (option.TakesValue())
            left.append(" ").append(option.value);
        std::string_view help = option.help;
        if (TextWidth(left) + 1 > column) {
            text += left + "\n";
            left.clear();
        }
        for (bool first = true; first || !help.empty(); first = false) {
            const std::size_t end = std::min(help.find('\n'), help.size());
            text += PadRight(first ? left : std::string(), column);
            text.append(help.substr(0, end)).append("\n");
            help.remove_prefix(std::min(end + 1, help.size()));
        }
    }
    return text;
}

std::string ExitStatusSection() {
    std::string text = "Návratové hodnoty:\n";
    for (const ExitStatusRow& row : kExitStatuses) {
        std::string status = std::to_string(row.status);
        status.resize(4, ' ');
        text += "  " + status;
        if (!row.errorType.empty())
            text += std::string(row.errorType) + ": ";
        text += std::string(row.meaning) + "\n";
    }
    return text;
}

} // namespace

std::string MainHelp() {
    std::string text = R"(Použití: plomik PŘÍKAZ [VOLBY] [ARGUMENTY]
       plomik --help | --version

Příkazový řádek nad klientskou knihovnou Brelim.Tools.Quendarix_x64.so, kterou používá
i nástroj Brelim.Tools.Plomik64: webová rozhraní a metody ze souborů WSDL, vzory požadavků,
služby přidané z adresy, zpráva o katalogu a jedno volání webové metody.

Příkazy:
)";
    for (const Command& command : Commands()) {
        if (command.summary.empty())
            continue;
        text += "  " +
                PadRight(std::string(command.name) +
                             (command.operands.empty() ? "" : " " + std::string(command.operands)),
                         kCommandColumn - 2) +
                std::string(command.summary) + "\n";
    }
    text += R"(
Obecné volby:
  -h, --help       tato nápověda; „plomik PŘÍKAZ --help“ nápověda k příkazu
  -V, --version    verze programu

Výsledky jdou na standardní výstup (nebo do souboru -o), chyby na standardní chybový výstup
s předponou „plomik: “. Volba --json dává výsledek ve formátu JSON.

)";
    text += ExitStatusSection();
    text += "\nPodrobnosti: man plomik.\n";
    return text;
}

std::string CommandHelp(std::string_view name) {
    const Command* command = FindCommand(name);
    if (command == nullptr || command->description.empty())
        return {};
    std::string text = "Použití: plomik " + std::string(command->name);
    if (!command->operands.empty())
        text.append(" ").append(command->operands);
    text.append(" ").append(command->synopsis).append("\n\n");
    text.append(command->description).append("\n\nVolby:\n");
    text += OptionLines(command->options, command->helpColumn);
    if (!command->notes.empty())
        text.append("\n").append(command->notes);
    if (command->transfer) {
        text += "\nVolby přenosu (jako u volání):\n";
        text += OptionLines(TransferOptions(), kTransferHelpColumn);
        text.append("\n").append(kPasswordNote);
    }
    text += "\nNávratové hodnoty: plomik --help.\n";
    return text;
}

std::string VersionText() {
    return std::string("plomik (brelim-plomik) ") + brelim::kVersion + "\n";
}

} // namespace plomik::cli
