#pragma once
// The exit statuses of plomik: one table, read by the code, printed by `plomik --help` and copied
// into docs/cli.md and man/plomik.1.in (the tests compare them). A failure of the library maps to
// the status of its error type; a type that this table does not know counts as "jina-chyba".

#include "suite/RunStatus.h"

#include <array>
#include <string_view>

namespace plomik::cli {

struct ExitStatusRow {
    int status;
    std::string_view errorType; // the library's error type; empty for plomik's own statuses
    std::string_view meaning;   // Czech, one line
};

inline constexpr int kExitSuccess = suite::kRunPassed;
inline constexpr int kExitOther = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitLibraryNotLoadable = 3;
inline constexpr int kExitExportMissing = 4;
inline constexpr int kExitLocalFile = 5;
inline constexpr int kExitExpectationFailed = suite::kRunFailed;
inline constexpr int kExitStopped = suite::kRunStopped;

inline constexpr std::array<ExitStatusRow, 17> kExitStatuses{{
    {kExitSuccess, "", "úspěch"},
    {kExitOther, "jina-chyba", "jiná chyba knihovny (i typ chyby, který tato verze nezná)"},
    {kExitUsage, "",
     "chybné použití: neznámý příkaz či volba, chybějící či nadbytečný argument, heslo na "
     "příkazovém řádku"},
    {kExitLibraryNotLoadable, "",
     "klientskou knihovnu nelze načíst, nebo jí chybí některá ze sedmi funkcí (také knihovnu "
     "libcurl, podle které se posuzuje adresa)"},
    {kExitExportMissing, "", "knihovna nemá volitelnou funkci, kterou příkaz potřebuje"},
    {kExitLocalFile, "",
     "soubor nebo proud programu: nelze zapsat výstup (ani do roury bez čtenáře, ani do souboru, "
     "který není běžný), přečíst heslo nebo požadavek ze vstupu; heslo s nulovým bajtem"},
    {kExitExpectationFailed, "",
     "plomik test: některý případ nesplnil očekávání (případ, který nelze spustit: 10)"},
    {kExitStopped, "",
     "plomik test: zastaven signálem SIGTERM po dokončeném případu, dosud vše prošlo (zprávy "
     "zapsány)"},
    {suite::kRunNotRun, "vstup-chyba", "chybný parametr nebo vstupní soubor"},
    {11, "katalog-chyba", "soubory WSDL, neznámé rozhraní nebo metoda"},
    {12, "spojeni-chyba", "služba neodpověděla (spojení, TLS, proxy server)"},
    {13, "casovy-limit", "vypršel časový limit"},
    {14, "http-chyba", "stav HTTP mimo 200–299 bez chyby SOAP"},
    {15, "soap-chyba", "služba odpověděla chybou SOAP"},
    {16, "odpoved-chyba", "odpověď není obálka SOAP nebo ji nelze dekódovat"},
    {17, "velikost-zpravy", "odpověď je větší než povolená velikost zprávy"},
    {18, "certifikat-chyba", "klientský certifikát"},
}};

// The exit status of a failure of the library with this error type.
constexpr int ExitStatusOf(std::string_view errorType) {
    for (const ExitStatusRow& row : kExitStatuses) {
        if (!row.errorType.empty() && row.errorType == errorType)
            return row.status;
    }
    return kExitOther;
}

static_assert(ExitStatusOf("soap-chyba") == 15);
// A case that cannot run ends plomik test with the status of an input error.
static_assert(ExitStatusOf("vstup-chyba") == suite::kRunNotRun);
static_assert(ExitStatusOf("neznámý-typ") == kExitOther);
static_assert(ExitStatusOf("") == kExitOther);

} // namespace plomik::cli
