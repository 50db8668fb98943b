/*
 * Builds the Czech help and version texts as whole strings and leaves the printing to the caller.
 * The main page is a fixed text with the list of exit statuses, made from kExitStatuses on each
 * call, set behind it. The page of a command comes from a constant table searched by name; call
 * and import also get a shared block of transfer options, and each page found ends with a pointer
 * to the main page for the exit statuses. Nothing here keeps state between calls, so the functions
 * can be called in any order.
 */
#include "Help.h"

#include "BrelimProduct.h"
#include "ExitStatus.h"

#include <array>
#include <utility>

namespace plomik::cli {

namespace {

// Kept apart from the command pages so that call and import show the same wording; CommandHelp
// appends it to those two. The literal opens with a line break, which becomes the blank line
// between the command's own options and this heading. The page of test does not get this block, so
// it describes --password-stdin in its own text, and a change to that option has to be made in
// both places.
constexpr std::string_view kTransferOptions = R"(
Volby přenosu (jako u volání):
      --proxy ADRESA        proxy server: host:port nebo http://host:port (parametr Proxy)
      --timeout ČAS         časový limit celé akce: sekundy nebo hh:mm:ss (Timeout; výchozí 60)
      --tls VERZE           právě tato verze TLS: Tls, Tls11, Tls12, Tls13 (SecurityProtocol)
      --insecure            neověřovat certifikát serveru (AllowUnstrustedSslCertificate=true)
      --cert SOUBOR         klientský certifikát PKCS#12 (CertificateFile)
      --thumbprint OTISK    otisk SHA-1 klientského certifikátu (CertificateThumbprint)
      --user JMÉNO          přihlašovací jméno (User)
      --password-stdin      heslo z prvního řádku standardního vstupu
      --param NÁZEV=HODNOTA kterýkoli z dvaceti parametrů knihovny jménem (opakovatelná)

Heslo (parametr Pwd) se nikdy nezadává na příkazovém řádku, kde by je viděli ostatní uživatelé
v seznamu procesů a zůstalo by v historii příkazů: čte se z proměnné prostředí PLOMIK_PASSWORD,
nebo s volbou --password-stdin z prvního řádku standardního vstupu (na terminálu bez opisu).
Totéž platí pro heslo v adrese (--url, --proxy) v každém zápisu, který čte libcurl (i http:/…
s jedním lomítkem): proxy server s heslem lze zadat proměnnou PLOMIK_PROXY.
)";

// Turns kExitStatuses into lines in the order of the table, so a row added there appears in the
// main help with no change here. A row with an error type gives "  15  soap-chyba: služba
// odpověděla chybou SOAP"; a row without one has the meaning directly after the number.
std::string ExitStatusSection() {
    std::string text = "Návratové hodnoty:\n";
    for (const ExitStatusRow& row : kExitStatuses) {
        std::string status = std::to_string(row.status);
        // Pads the number to four characters so that the texts line up: "2" gets three spaces and
        // "15" two. resize would also cut a longer number, so the column holds at most three
        // digits and a space.
        status.resize(4, ' ');
        text += "  " + status;
        // An empty error type marks a status of plomik's own, which would otherwise be printed
        // with a stray colon in front of its meaning.
        if (!row.errorType.empty())
            text += std::string(row.errorType) + ": ";
        text += std::string(row.meaning) + "\n";
    }
    return text;
}

// The pages by command name, each stored without the closing pointer that CommandHelp adds. They
// are raw strings, so \xHH, \t and ${NÁZEV} reach the reader exactly as typed, and the columns are
// aligned by hand. Exit statuses quoted inside the texts, such as 4 for a missing optional
// function or 6 and 10 for test, are typed in and do not follow kExitStatuses. The size must match
// the number of rows: one too small does not compile, while one too large leaves a row with an
// empty name, which an empty command would then match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kCommandHelp{{
    {"interfaces", R"(Použití: plomik interfaces [--json]

Vypíše webová rozhraní (služby) ze souborů WSDL, jedno na řádek, v pořadí, v jakém je knihovna
našla: nejdřív uživatelova složka služeb ($XDG_CONFIG_HOME/Brelim/services), pak přibalené ukázky.
Přeskočila-li knihovna soubory, které nelze číst, řekne to poznámka na standardním chybovém
výstupu; podrobnosti vypíše „plomik report“.

Volby:
      --json      pole názvů v JSON
  -h, --help      tato nápověda
)"},
    {"methods", R"(Použití: plomik methods ROZHRANÍ [--json] [--addressing]

Vypíše metody webového rozhraní, jednu na řádek, v pořadí vazby WSDL. ROZHRANÍ je celý název,
nebo začátek, který patří jedinému rozhraní.

Volby:
      --json        pole názvů v JSON
      --addressing  u každé metody, zda volání nese hlavičky WS-Addressing: verze, povinné či
                    dovolené a akce (wsa:Action), oddělené tabulátorem; s --json pole objektů
                    {"name", "addressing"} (null bez WS-Addressing). Potřebuje volitelnou
                    funkci knihovny GetMethodAddressing (jinak návratová hodnota 4).
  -h, --help        tato nápověda
)"},
    {"template", R"(Použití: plomik template ROZHRANÍ METODA [--envelope] [-o SOUBOR]

Napíše vzor požadavku na metodu ze schématu WSDL: prvek těla, který volání zabalí do obálky SOAP
(soubor pro „plomik call -i“), s volbou --envelope celou obálku. Zástupné hodnoty ukazují typ,
komentáře říkají, co je nepovinné, opakovatelné nebo volba.

Volby:
      --envelope       celá obálka SOAP ve verzi SOAP rozhraní
  -o, --output SOUBOR  zapsat do souboru místo na standardní výstup (nový soubor nahradí
                       starý celý; odkaz nahradí, nenásleduje ho; rouru či zařízení odmítne)
  -h, --help           tato nápověda

Potřebuje volitelnou funkci knihovny GetRequestTemplate (jinak návratová hodnota 4).
Na terminálu jsou řídicí znaky vypsány jako \xHH či \uHHHH; soubor -o je má přesně.
)"},
    {"import", R"(Použití: plomik import URL [--replace] [--other-servers] [--json] [VOLBY PŘENOSU]

Stáhne popis služby WSDL z adresy URL (http nebo https) se všemi soubory WSDL a schématy, které
importuje, do vlastní složky ve složce služeb ($XDG_CONFIG_HOME/Brelim/services/NÁZEV/), a vypíše
rozhraní, která přibyla, jedno na řádek. Buď všechny soubory, nebo žádný. Trvá-li přenos déle
než chvíli a standardní chybový výstup je terminál, ukazuje na něm uplynulý čas.

Volby:
      --replace   nahradit službu stejného jména, která už tam je (jinak je to chyba)
      --other-servers
                  stáhnout i soubory, které popis odkazuje na jiném serveru (jiný počítač, port
                  nebo schéma); každou jejich adresu vypíše na standardní chybový výstup. Bez
                  této volby se nestáhnou a přidání skončí chybou, která je vyjmenuje.
      --json      pole názvů rozhraní v JSON
  -h, --help      tato nápověda
)"},
    {"report", R"(Použití: plomik report [--json]

Nechá knihovnu přečíst katalog a vypíše soubory WSDL, které přeskočila, s řádkem a důvodem:
tabulku pro čtení, s volbou --json pole objektů {"file", "line", "reason"} (line je null, když se
řádek nehodí). Řídicí znaky v názvech souborů ukazuje tabulka jako \t, \n, \xHH; JSON je má tak,
jak jsou. Nelze-li přečíst žádný soubor, vypíše zprávu, chybu seznamu na standardní chybový
výstup a skončí s návratovou hodnotou té chyby.

Volby:
      --json      pole objektů v JSON
  -h, --help      tato nápověda

Potřebuje volitelnou funkci knihovny GetCatalogueReport (jinak návratová hodnota 4).
)"},
    {"call", R"(Použití: plomik call ROZHRANÍ METODA [VOLBY]

Zavolá jednou webovou metodu se dvaceti parametry knihovny. Parametry, které nezadáte, jsou
prázdné, jako ve formuláři nástroje (prázdná hodnota znamená výchozí hodnotu knihovny). Odpověď
služby (i chyba SOAP) jde na standardní výstup, nebo do souboru -o SOUBOR. Při chybě vypíše
zprávu knihovny, typ chyby, kódy a popisy na standardní chybový výstup, s volbou --json také jako
objekt JSON na standardní výstup, a skončí s návratovou hodnotou typu chyby. Trvá-li volání
déle než chvíli a standardní chybový výstup je terminál, ukazuje na něm uplynulý čas.

Volby:
      --url URL             adresa služby (Url; výchozí adresa portu z WSDL)
  -i, --input SOUBOR        soubor s požadavkem (InputFile); „-“ standardní vstup
  -o, --output SOUBOR       soubor pro odpověď (OutputFile); výchozí a „-“ standardní výstup
      --ticket SOUBOR       vstupenka do hlavičky SOAP (TicketFile)
      --binary SOUBOR       binární data na místo značky <?brelim-binary?> (RequestBinaryFile)
      --mtom                poslat jako MTOM (UseMtom=true)
      --mtom-files          přílohy odpovědi MTOM do souborů vedle -o SOUBOR (UseMtomFiles=true)
      --auth ZPŮSOB         Plain-text, Hashed, Http-basic, Http-digest (PasswordSecurity;
                            výchozí Hashed)
      --max-size BAJTY      největší odpověď (MaxMessageSize; výchozí 65536)
      --json                výsledek jako objekt JSON na standardní výstup: {"output": SOUBOR}
                            nebo {"error": {...}, "exitStatus": N}; odpověď pak jen do -o
  -h, --help                tato nápověda
)"},
    {"test", R"(Použití: plomik test CESTA… [VOLBY]

Spustí testovací případy a sady (docs/tests.md). CESTA je soubor případu (*.toml) nebo složka se
sadou: její případy v pořadí názvů souborů, pak podsložky jako sady samy pro sebe; suite.toml ve
složce dává parametry a proměnné, které případy dědí. Na každý případ jeden řádek (název,
výsledek, čas; barvy jen na terminálu), pak souhrn a podrobnosti prvního selhání.

Volby:
      --junit SOUBOR        zpráva JUnit XML (jeden <testcase> na případ, <testsuite> na složku)
      --html SOUBOR         zpráva jako jedna stránka HTML bez odkazů ven
      --json                na standardní výstup jeden objekt JSON na každý dokončený případ
  -j, --jobs N              sady zadané jako CESTA souběžně v N procesech (výchozí 1)
      --filter TEXT         jen případy, jejichž „sada/název“ obsahuje TEXT
      --fail-fast           skončit po prvním případu, který selhal nebo nešel spustit
      --keep-answers SLOŽKA odpovědi uložit do SLOŽKA/sada/případ/odpoved.xml
      --env SOUBOR          soubor prostředí: [parameters] a [variables] pro tento běh
      --var NÁZEV=HODNOTA   proměnná pro ${NÁZEV} (opakovatelná)
      --password-stdin      heslo z prvního řádku standardního vstupu (jinak PLOMIK_PASSWORD)
  -h, --help                tato nápověda

Návratová hodnota 0: všechny případy prošly (nebo byly přeskočeny); 6: některý nesplnil
očekávání; 10: některý nešel spustit (soubor případu, neznámá proměnná, chybějící soubor).
)"},
}};

} // namespace

// The command list in this text is written separately from kCommandHelp, so a new command needs a
// line here as well as a page there. The literal ends with an empty line, which separates the
// general part from the exit statuses that follow.
std::string MainHelp() {
    std::string text = R"(Použití: plomik PŘÍKAZ [VOLBY] [ARGUMENTY]
       plomik --help | --version

Příkazový řádek nad klientskou knihovnou Brelim.Tools.Quendarix_x64.so, kterou používá
i nástroj Brelim.Tools.Plomik64: webová rozhraní a metody ze souborů WSDL, vzory požadavků,
služby přidané z adresy, zpráva o katalogu a jedno volání webové metody.

Příkazy:
  interfaces                 vypíše webová rozhraní
  methods ROZHRANÍ           vypíše metody rozhraní
  template ROZHRANÍ METODA   napíše vzor požadavku ze schématu WSDL
  import URL                 přidá službu z její adresy
  report                     vypíše soubory WSDL, které katalog přeskočil, a proč
  call ROZHRANÍ METODA       zavolá webovou metodu
  test CESTA…                spustí testovací případy a sady

Obecné volby:
  -h, --help       tato nápověda; „plomik PŘÍKAZ --help“ nápověda k příkazu
  -V, --version    verze programu

Výsledky jdou na standardní výstup (nebo do souboru -o), chyby na standardní chybový výstup
s předponou „plomik: “. Volba --json dává výsledek ve formátu JSON.

)";
    text += ExitStatusSection();
    // The section before it ends with a line break, so the leading one here makes a blank line.
    text += "\nPodrobnosti: man plomik.\n";
    return text;
}

// Looks the name up from the first row on and assembles the page in a fixed order: the command's
// text, the transfer options where they apply, the pointer to the exit statuses.
std::string CommandHelp(std::string_view command) {
    for (const auto& [name, help] : kCommandHelp) {
        // The whole name has to match, including case: "call" finds its page, "cal" and "Call" do
        // not.
        if (name != command)
            continue;
        // The table holds views of constant text, so the page needs a string of its own before
        // anything can be appended.
        std::string text(help);
        // These names are compared as text; renaming either command in the table without changing
        // them here would silently drop the transfer options from its page.
        if (name == "call" || name == "import")
            text += kTransferOptions;
        text += "\nNávratové hodnoty: plomik --help.\n";
        return text;
    }
    // Reached when no row matched. A page that was found is never empty, because the closing
    // pointer is always added, so a caller can take an empty result as an unknown command.
    return {};
}

std::string VersionText() {
    // Starting from a std::string makes each + a string concatenation; the line break is part of
    // the result.
    return std::string("plomik (brelim-plomik) ") + brelim::kVersion + "\n";
}

} // namespace plomik::cli
