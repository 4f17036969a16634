/*
 * Holds the single table of the command's verbs and reads it three ways: as a whole through
 * Verbs(), one entry by name through FindVerb, and as the help text through PrintUsage. All three
 * walk only this array, so a new verb needs one entry here, with its run function, to be found and
 * listed.
 */
#include "app/Verbs.h"

#include <ostream>

namespace molvera::app {
namespace {

// Each entry is the verb's name, its argument line and summary for the help, and the function that
// runs it; the order here is the order of the help. The summaries state the exit codes, so they
// must change together with the verbs' code.
constexpr Verb kVerbs[] = {
    {"ispeziona", "FILE.db [--codepage N]",
     "mostra una tabella Paradox in formato CSV (UTF-8); N \xC3\xA8 la code page delle tabelle che non la dichiarano; "
     "una tabella danneggiata si mostra fin dove arrivano i suoi blocchi, con un avviso e il codice di uscita 3",
     RunIspeziona},
    {"pazienti",
     "--sorgente FILE.db --cartella-programma CARTELLA [--archivio 1|2] [--gestionale 0-3|NOME] [--euro] "
     "[--immagini|--senza-immagini] [--lascia-immagini] [--cartella-immagini CARTELLA] [--rapporto CARTELLA] "
     "[--limite N] [--riprendi|--da-capo|--reimporta]",
     "importa i pazienti della tabella FILE.db nell'archivio 1 o 2 dell'installazione in CARTELLA (con config.ini); "
     "--euro converte i prezzi da lire a euro; le immagini si importano se la sorgente ne ha la tabella, salvate "
     "come dice IMP_IMMAGINI o, con --lascia-immagini, lasciate dove sono; --cartella-immagini \xC3\xA8 la "
     "cartella del programma delle immagini (alias.ini, foto.ini); --limite N importa solo i primi N pazienti "
     "(una prova); --riprendi continua l'ultima importazione dello stesso file nello stesso archivio, con le "
     "stesse opzioni, importando i pazienti non ancora importati; --da-capo annulla un'importazione non conclusa "
     "(ne rimuove i pazienti) e importa di nuovo tutti i pazienti; --reimporta importa di nuovo un file gi\xC3\xA0 "
     "importato, come nuovi pazienti; alla fine confronta l'archivio con la sorgente (riconciliazione); esce con 0 "
     "se tutto \xC3\xA8 stato importato, 3 se qualcosa non lo \xC3\xA8 o differisce",
     RunPazienti},
    {"verifica",
     "--sorgente FILE.db --cartella-programma CARTELLA [--archivio 1|2] [--gestionale 0-3|NOME] [--euro] "
     "[--immagini|--senza-immagini] [--lascia-immagini] [--cartella-immagini CARTELLA] [--rapporto CARTELLA]",
     "controlla prima dell'importazione che cosa verrebbe importato e soprattutto che cosa no (pazienti esclusi, "
     "righe che nessun paziente raggiunge, valori che l'archivio rifiuterebbe, colonne senza destinazione, tabelle "
     "mancanti o danneggiate, immagini introvabili) e stima il tempo; non scrive nulla fuorch\xC3\xA9 il suo "
     "rapporto; esce con 0 se non c'\xC3\xA8 niente da sistemare (via libera), 3 se c'\xC3\xA8, 1 se sorgente o "
     "archivio non si possono leggere",
     RunVerifica},
    {"riconcilia",
     "--sorgente FILE.db --cartella-programma CARTELLA [--archivio 1|2] [--gestionale 0-3|NOME] [--euro] "
     "[--immagini|--senza-immagini] [--lascia-immagini] [--cartella-immagini CARTELLA] [--rapporto CARTELLA]",
     "confronta in qualsiasi momento l'archivio con la sorgente dell'importazione registrata (tutte le sue "
     "esecuzioni), valore per valore, con le opzioni con cui fu fatta; esce con 0 se tutto corrisponde, 3 se "
     "qualcosa non \xC3\xA8 stato importato o \xC3\xA8 diverso",
     RunRiconcilia},
    {"demo", "--cartella CARTELLA [--pazienti N] [--senza-copia]",
     "crea uno studio di prova (N pazienti, predefinito 200) e un'installazione Molvera in CARTELLA, importa i "
     "pazienti nell'archivio 1 con le immagini incorporate e nell'archivio 2 con le immagini copiate nella cartella "
     "immagini (non con --senza-copia), converte i due listini e le due agende",
     RunDemo},
    {"prestazioni",
     "--sorgente FILE.db --cartella-programma CARTELLA [--elenco 1|2|3] [--operazione sostituisci|aggiungi]",
     "converte un elenco prestazioni nel file prestazioni 1, 2 o 3 dell'installazione in CARTELLA, "
     "sostituendolo (predefinito) o aggiungendovi le righe",
     RunPrestazioni},
    {"agende", "--sorgente FILE.db|NOME --cartella-programma CARTELLA [--agenda 1|2|3] [--cartella-sorgente CARTELLA]",
     "copia un'agenda nell'agenda 1, 2 o 3 dell'installazione in CARTELLA, svuotandola prima; un NOME senza "
     "cartella si cerca in CARTELLA-SORGENTE\\agenda",
     RunAgende},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const Verb> Verbs() { return kVerbs; }

// A linear search by exact name: the first match wins, and an unknown name, "aiuto" included,
// gives nullptr.
const Verb* FindVerb(std::string_view name) {
  for (const Verb& verb : kVerbs)
    if (verb.name == name) return &verb;
  return nullptr;
}

// Each verb takes two lines, the name and argument line indented by two spaces and the summary by
// six.
void PrintUsage(std::ostream& out) {
  out << "Uso: molvera-import COMANDO [ARGOMENTI]\n\nComandi:\n";
  for (const Verb& verb : kVerbs) {
    out << "  " << verb.name << ' ' << verb.arguments << '\n';
    out << "      " << verb.summary << '\n';
  }
  // "aiuto" is written by hand, since it has no entry in the table.
  out << "  aiuto\n      mostra questo testo\n";
}

}  // namespace molvera::app
