/*
 * Holds the commands as constant rows and the few functions that look them up. A row views its
 * option array through a span, so these arrays stand before kCommands and last as long as the
 * program. RunCommandLine finds a row with FindCommand, parses the rest of the line by OptionsOf
 * and calls the row's handler. CollectParameters later goes back to the same rows to turn an
 * option with a `param` into a parameter of the library, so a new option of that kind in a call or
 * an import needs a row here and no code in the handler.
 */
#include "CommandTable.h"

#include "Commands.h"
#include "TestCommand.h"

#include <algorithm>
#include <array>

namespace plomik::cli {

namespace {

using quendarix::Param;

// The options of each command, in the order of its help. An option that stands for a parameter
// of the library names it; its help says which.

constexpr auto kTransferOptions = std::to_array<Option>({
    {.name = "proxy",
     .value = "ADRESA",
     .help = "proxy server: host:port nebo http://host:port (parametr Proxy)",
     .param = Param::Proxy},
    {.name = "timeout",
     .value = "ČAS",
     .help = "časový limit celé akce: sekundy nebo hh:mm:ss (Timeout; výchozí 60)",
     .param = Param::Timeout},
    {.name = "tls",
     .value = "VERZE",
     .help = "právě tato verze TLS: Tls, Tls11, Tls12, Tls13 (SecurityProtocol)",
     .param = Param::SecurityProtocol},
    {.name = "insecure",
     .help = "neověřovat certifikát serveru (AllowUnstrustedSslCertificate=true)",
     .param = Param::AllowUnstrustedSslCertificate,
     .flagValue = "true"},
    {.name = "cert",
     .value = "SOUBOR",
     .help = "klientský certifikát PKCS#12 (CertificateFile)",
     .param = Param::CertificateFile},
    {.name = "thumbprint",
     .value = "OTISK",
     .help = "otisk SHA-1 klientského certifikátu (CertificateThumbprint)",
     .param = Param::CertificateThumbprint},
    {.name = "user", .value = "JMÉNO", .help = "přihlašovací jméno (User)", .param = Param::User},
    {.name = "password-stdin", .help = "heslo z prvního řádku standardního vstupu"},
    {.name = "param",
     .value = "NÁZEV=HODNOTA",
     .help = "kterýkoli z dvaceti parametrů knihovny jménem (opakovatelná)"},
});

// A row without a `value` is a plain switch. Neither of these has a `param`: the shared opening in
// RunCommandLine reads both by name, so the handler sees --json only as state.json and is not
// called at all for --help.
constexpr auto kInterfacesOptions = std::to_array<Option>({
    {.name = "json", .help = "pole názvů v JSON"},
    {.name = "help", .shortName = 'h', .help = "tato nápověda"},
});

// Methods asks for `addressing` by name twice: before the listing, to require the optional
// function of the library, and after it, to choose what is written. Renaming the row without
// changing both places would make the switch do nothing.
constexpr auto kMethodsOptions = std::to_array<Option>({
    {.name = "json", .help = "pole názvů v JSON"},
    {.name = "addressing",
     .help = "u každé metody, zda volání nese hlavičky WS-Addressing: verze, povinné či\n"
             "dovolené a akce (wsa:Action), oddělené tabulátorem; s --json pole objektů\n"
             "{\"name\", \"addressing\"} (null bez WS-Addressing). Potřebuje volitelnou\n"
             "funkci knihovny GetMethodAddressing (jinak návratová hodnota 4)."},
    {.name = "help", .shortName = 'h', .help = "tato nápověda"},
});

// `output` has no `param` here, unlike the row of the same name in kCallOptions. The handler
// writes the template to the file itself, while a call passes the file's name to the library as
// OutputFile. `envelope` becomes a flag of the template function.
constexpr auto kTemplateOptions = std::to_array<Option>({
    {.name = "envelope", .help = "celá obálka SOAP ve verzi SOAP rozhraní"},
    {.name = "output",
     .shortName = 'o',
     .value = "SOUBOR",
     .help = "zapsat do souboru místo na standardní výstup (nový soubor nahradí\n"
             "starý celý; odkaz nahradí, nenásleduje ho; rouru či zařízení odmítne)"},
    {.name = "help", .shortName = 'h', .help = "tato nápověda"},
});

// `replace` becomes the flag QUENDARIX_IMPORT_REPLACE, and `other-servers` decides in
// ImportAllowing whether a refused import is tried again. The proxy, time limit and certificate
// options are not repeated here: OptionsOf adds them because the row of import sets `transfer`.
constexpr auto kImportOptions = std::to_array<Option>({
    {.name = "replace",
     .help = "nahradit službu stejného jména, která už tam je (jinak je to chyba)"},
    {.name = "other-servers",
     .help = "stáhnout i soubory, které popis odkazuje na jiném serveru (jiný počítač, port\n"
             "nebo schéma); každou jejich adresu vypíše na standardní chybový výstup. Bez\n"
             "této volby se nestáhnou a přidání skončí chybou, která je vyjmenuje."},
    {.name = "json", .help = "pole názvů rozhraní v JSON"},
    {.name = "help", .shortName = 'h', .help = "tato nápověda"},
});

// The same two switches as in kInterfacesOptions, but with a help text of their own, since --json
// gives objects here and plain names there.
constexpr auto kReportOptions = std::to_array<Option>({
    {.name = "json", .help = "pole objektů v JSON"},
    {.name = "help", .shortName = 'h', .help = "tato nápověda"},
});

// A row with a `param` reaches the library through CollectParameters: with a `value` the typed
// text is passed on, without one the `flagValue` is, so --mtom sets UseMtom to "true". `json` and
// `help` have no `param` and are read by name. Each parameter may be given once only, whatever the
// spelling, so -i together with --param InputFile=x is a usage error. The long names `output` and
// `json` take part in further checks in Call, which refuses combinations that would put two things
// on standard output.
constexpr auto kCallOptions = std::to_array<Option>({
    {.name = "url",
     .value = "URL",
     .help = "adresa služby (Url; výchozí adresa portu z WSDL)",
     .param = Param::Url},
    {.name = "input",
     .shortName = 'i',
     .value = "SOUBOR",
     .help = "soubor s požadavkem (InputFile); „-“ standardní vstup",
     .param = Param::InputFile},
    {.name = "output",
     .shortName = 'o',
     .value = "SOUBOR",
     .help = "soubor pro odpověď (OutputFile); výchozí a „-“ standardní výstup",
     .param = Param::OutputFile},
    {.name = "ticket",
     .value = "SOUBOR",
     .help = "vstupenka do hlavičky SOAP (TicketFile)",
     .param = Param::TicketFile},
    {.name = "binary",
     .value = "SOUBOR",
     .help = "binární data na místo značky <?brelim-binary?> (RequestBinaryFile)",
     .param = Param::RequestBinaryFile},
    {.name = "mtom",
     .help = "poslat jako MTOM (UseMtom=true)",
     .param = Param::UseMtom,
     .flagValue = "true"},
    {.name = "mtom-files",
     .help = "přílohy odpovědi MTOM do souborů vedle -o SOUBOR (UseMtomFiles=true)",
     .param = Param::UseMtomFiles,
     .flagValue = "true"},
    {.name = "auth",
     .value = "ZPŮSOB",
     .help = "Plain-text, Hashed, Http-basic, Http-digest (PasswordSecurity;\n"
             "výchozí Hashed)",
     .param = Param::PasswordSecurity},
    {.name = "max-size",
     .value = "BAJTY",
     .help = "největší odpověď (MaxMessageSize; výchozí 65536)",
     .param = Param::MaxMessageSize},
    {.name = "json",
     .help = "výsledek jako objekt JSON na standardní výstup: {\"output\": SOUBOR}\n"
             "nebo {\"error\": {...}, \"exitStatus\": N}; odpověď pak jen do -o"},
    {.name = "help", .shortName = 'h', .help = "tato nápověda"},
});

// No row here has a `param`, so none of them names a library parameter by itself. `password-stdin`
// needs its own row because the row of test doesn't set `transfer`, through which call and import
// get theirs.
constexpr auto kTestOptions = std::to_array<Option>({
    {.name = "junit",
     .value = "SOUBOR",
     .help = "zpráva JUnit XML (jeden <testcase> na případ, <testsuite> na složku)"},
    {.name = "html", .value = "SOUBOR", .help = "zpráva jako jedna stránka HTML bez odkazů ven"},
    {.name = "json", .help = "na standardní výstup jeden objekt JSON na každý dokončený případ"},
    {.name = "jobs",
     .shortName = 'j',
     .value = "N",
     .help = "sady zadané jako CESTA souběžně v N procesech (výchozí 1)"},
    {.name = "filter", .value = "TEXT", .help = "jen případy, jejichž „sada/název“ obsahuje TEXT"},
    {.name = "fail-fast", .help = "skončit po prvním případu, který selhal nebo nešel spustit"},
    {.name = "keep-answers",
     .value = "SLOŽKA",
     .help = "odpovědi uložit do SLOŽKA/sada/případ/odpoved.xml"},
    {.name = "env",
     .value = "SOUBOR",
     .help = "soubor prostředí: [parameters] a [variables] pro tento běh"},
    {.name = "var", .value = "NÁZEV=HODNOTA", .help = "proměnná pro ${NÁZEV} (opakovatelná)"},
    {.name = "password-stdin",
     .help = "heslo z prvního řádku standardního vstupu (jinak PLOMIK_PASSWORD)"},
    {.name = "list",
     .help = "nic nespouštět, jen vypsat případy v pořadí běhu (s --json jako JSON)"},
    {.name = "help", .shortName = 'h', .help = "tato nápověda"},
});

// Designated initialisers must follow the order in which Command declares its fields; a field left
// out keeps its default, so a row without operand counts takes no operands. RunCommandLine checks
// the counts before it calls the handler, which may therefore index the operands below minOperands
// without a test. With 2 and 2 for template, one operand is an error that quotes `operands`, three
// are an error that names the third, and operands[0] and operands[1] surely exist in the handler.
// The row of help skips these checks through rawArguments, so its handler counts for itself.
constexpr auto kCommands = std::to_array<Command>({
    {
        .name = "interfaces",
        .synopsis = "[--json]",
        .summary = "vypíše webová rozhraní",
        .description =
            R"(Vypíše webová rozhraní (služby) ze souborů WSDL, jedno na řádek, v pořadí, v jakém je knihovna
našla: nejdřív uživatelova složka služeb ($XDG_CONFIG_HOME/Brelim/services), pak přibalené ukázky.
Přeskočila-li knihovna soubory, které nelze číst, řekne to poznámka na standardním chybovém
výstupu; podrobnosti vypíše „plomik report“.)",
        .options = kInterfacesOptions,
        .helpColumn = 18,
        .handler = Interfaces,
    },
    {
        .name = "methods",
        .operands = "ROZHRANÍ",
        .minOperands = 1,
        .maxOperands = 1,
        .synopsis = "[--json] [--addressing]",
        .summary = "vypíše metody rozhraní",
        .description =
            R"(Vypíše metody webového rozhraní, jednu na řádek, v pořadí vazby WSDL. ROZHRANÍ je celý název,
nebo začátek, který patří jedinému rozhraní.)",
        .options = kMethodsOptions,
        .helpColumn = 20,
        .handler = Methods,
    },
    {
        .name = "template",
        .operands = "ROZHRANÍ METODA",
        .minOperands = 2,
        .maxOperands = 2,
        .synopsis = "[--envelope] [-o SOUBOR]",
        .summary = "napíše vzor požadavku ze schématu WSDL",
        .description =
            R"(Napíše vzor požadavku na metodu ze schématu WSDL: prvek těla, který volání zabalí do obálky SOAP
(soubor pro „plomik call -i“), s volbou --envelope celou obálku. Zástupné hodnoty ukazují typ,
komentáře říkají, co je nepovinné, opakovatelné nebo volba.)",
        .options = kTemplateOptions,
        .helpColumn = 23,
        .notes =
            R"(Potřebuje volitelnou funkci knihovny GetRequestTemplate (jinak návratová hodnota 4).
Na terminálu jsou řídicí znaky vypsány jako \xHH či \uHHHH; soubor -o je má přesně.
)",
        .handler = Template,
    },
    {
        .name = "import",
        .operands = "URL",
        .minOperands = 1,
        .maxOperands = 1,
        .synopsis = "[--replace] [--other-servers] [--json] [VOLBY PŘENOSU]",
        .summary = "přidá službu z její adresy",
        .description =
            R"(Stáhne popis služby WSDL z adresy URL (http nebo https) se všemi soubory WSDL a schématy, které
importuje, do vlastní složky ve složce služeb ($XDG_CONFIG_HOME/Brelim/services/NÁZEV/), a vypíše
rozhraní, která přibyla, jedno na řádek. Buď všechny soubory, nebo žádný. Trvá-li přenos déle
než chvíli a standardní chybový výstup je terminál, ukazuje na něm uplynulý čas.)",
        .options = kImportOptions,
        .helpColumn = 18,
        .transfer = true,
        .handler = Import,
    },
    {
        .name = "report",
        .synopsis = "[--json]",
        .summary = "vypíše soubory WSDL, které katalog přeskočil, a proč",
        .description =
            R"(Nechá knihovnu přečíst katalog a vypíše soubory WSDL, které přeskočila, s řádkem a důvodem:
tabulku pro čtení, s volbou --json pole objektů {"file", "line", "reason"} (line je null, když se
řádek nehodí). Řídicí znaky v názvech souborů ukazuje tabulka jako \t, \n, \xHH; JSON je má tak,
jak jsou. Nelze-li přečíst žádný soubor, vypíše zprávu, chybu seznamu na standardní chybový
výstup a skončí s návratovou hodnotou té chyby.)",
        .options = kReportOptions,
        .helpColumn = 18,
        .notes =
            R"(Potřebuje volitelnou funkci knihovny GetCatalogueReport (jinak návratová hodnota 4).
)",
        .handler = Report,
    },
    {
        .name = "call",
        .operands = "ROZHRANÍ METODA",
        .minOperands = 2,
        .maxOperands = 2,
        .synopsis = "[VOLBY]",
        .summary = "zavolá webovou metodu",
        .description =
            R"(Zavolá jednou webovou metodu se dvaceti parametry knihovny. Parametry, které nezadáte, jsou
prázdné, jako ve formuláři nástroje (prázdná hodnota znamená výchozí hodnotu knihovny). Odpověď
služby (i chyba SOAP) jde na standardní výstup, nebo do souboru -o SOUBOR. Při chybě vypíše
zprávu knihovny, typ chyby, kódy a popisy na standardní chybový výstup, s volbou --json také jako
objekt JSON na standardní výstup, a skončí s návratovou hodnotou typu chyby. Trvá-li volání
déle než chvíli a standardní chybový výstup je terminál, ukazuje na něm uplynulý čas.)",
        .options = kCallOptions,
        .helpColumn = 28,
        .transfer = true,
        .handler = Call,
    },
    {
        .name = "test",
        .operands = "CESTA…",
        .missing = "CESTA (případ nebo složka se sadou)",
        .minOperands = 1,
        .maxOperands = kAnyCount,
        .synopsis = "[VOLBY]",
        .summary = "spustí testovací případy a sady",
        .description =
            R"(Spustí testovací případy a sady (docs/tests.md). CESTA je soubor případu (*.toml) nebo složka se
sadou: její případy v pořadí názvů souborů, pak podsložky jako sady samy pro sebe; suite.toml ve
složce dává parametry a proměnné, které případy dědí. Na každý případ jeden řádek (název,
výsledek, čas; barvy jen na terminálu), pak souhrn a podrobnosti prvního selhání.)",
        .options = kTestOptions,
        .helpColumn = 28,
        .notes =
            R"(Signál SIGTERM běh zastaví po právě běžícím případu; zprávy se zapíší jako po každém běhu.

Návratová hodnota 0: všechny případy prošly (nebo byly přeskočeny); 6: některý nesplnil
očekávání; 10: některý nešel spustit (soubor případu, neznámá proměnná, chybějící soubor);
7: zastaven signálem SIGTERM a vše dosud prošlo.
)",
        .handler = Test,
    },
    {
        .name = "help",
        .operands = "[PŘÍKAZ]",
        .maxOperands = 1,
        // `plomik help COMMAND` is `plomik COMMAND --help`; the main help is its own.
        .rawArguments = true,
        .handler = Help,
    },
});

} // namespace

// The span views the constant array, so it and pointers to its rows stay valid for the whole run.
std::span<const Command> Commands() {
    return kCommands;
}

// The whole name must match, including case: "method" doesn't find "methods". The pointer leads
// into kCommands, so the caller neither frees it nor has to copy the row. RunCommandLine turns
// null into a usage error.
const Command* FindCommand(std::string_view name) {
    const auto* found =
        std::find_if(kCommands.begin(), kCommands.end(),
                     [name](const Command& command) { return command.name == name; });
    // The end must be ruled out first, since it lies past the last row and can't be dereferenced.
    return found == kCommands.end() ? nullptr : &*found;
}

// ParameterOption searches this span after the command's own options, which spares it the joined
// copy that OptionsOf makes.
std::span<const Option> TransferOptions() {
    return kTransferOptions;
}

// The two parts lie in separate arrays, so a span can't cover both and a new vector is built on
// each call. For import it holds 13 rows, 4 of its own and then 9 of the transfer; for report just
// its own 2. Duplicates are not removed, so a command with `transfer` must not name an option that
// kTransferOptions already has.
std::vector<Option> OptionsOf(const Command& command) {
    std::vector<Option> options(command.options.begin(), command.options.end());
    // The transfer's rows go after the command's own, the same order in which ParameterOption
    // searches them.
    if (command.transfer)
        options.insert(options.end(), kTransferOptions.begin(), kTransferOptions.end());
    return options;
}

} // namespace plomik::cli
