#include "app/Verbs.h"

#include <ostream>

#include "import/common/SourceProfiles.h"
#include "platform/ProgramVersion.h"
#include "platform/Text.h"

namespace molvera::app {
namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHelpColumn = 28;  // where an option's help starts

// `text` in lines of at most kWidth columns, the first starting at column `first` (already
// written by the caller), the others indented by `indent`; a word longer than a line stands alone.
std::string Wrap(std::string_view text, std::size_t first, std::size_t indent) {
  std::string out;
  std::size_t column = first;
  bool lineEmpty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const std::size_t length = Utf8Length(word);
    if (!lineEmpty && column + 1 + length > kWidth) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += length;
    lineEmpty = false;
  }
  return out + '\n';
}

std::string SourceSystems() {
  std::string text;
  const auto& profiles = SourceSystemProfiles();
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    text += (i > 0 ? ", " : "") + std::to_string(i) + " \"" + profiles[i].caption + "\"";
    if (static_cast<int>(i) == kPravel) text += " (predefinito)";
  }
  return text + ".";
}

// What "pazienti" and "verifica" share, as the window's patient tab gives it.
std::vector<VerbOption> ImportOptions(std::vector<VerbOption> more) {
  std::vector<VerbOption> options = {
      {"--sorgente", "FILE.db", "la tabella dei pazienti del vecchio gestionale (di solito dati\\pazienti.db)."},
      {"--cartella-programma", "CARTELLA", "la cartella di Molvera, quella di config.ini."},
      {"--archivio", "1|2", "l'archivio dei pazienti in cui importare (predefinito 1)."},
      {"--gestionale", "N|NOME", "il gestionale da cui vengono i dati, per numero o per nome:", SourceSystems},
      {"--euro", "", "converte i prezzi da lire a euro."},
      {"--immagini", "", "importa le immagini (predefinito, se la sorgente ne ha la tabella)."},
      {"--senza-immagini", "", "non importa le immagini."},
      {"--lascia-immagini", "", "lascia i file delle immagini dove sono invece di salvarli come dice Molvera."},
      {"--cartella-immagini", "CARTELLA", "la cartella del programma delle immagini (alias.ini, foto.ini)."},
      {"--rapporto", "CARTELLA", "dove scrivere il rapporto (predefinito: la cartella report di Molvera)."},
  };
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

const std::vector<Verb>& Table() {
  static const std::vector<Verb> verbs = {
      {"verifica", "--sorgente FILE.db --cartella-programma CARTELLA [OPZIONI]",
       "controlla un archivio prima di importarlo",
       "Controlla che cosa verrebbe importato e soprattutto che cosa no (pazienti esclusi, righe che nessun "
       "paziente raggiunge, valori che l'archivio rifiuterebbe, colonne senza destinazione, tabelle mancanti o "
       "danneggiate, immagini introvabili) e stima il tempo. Non scrive nulla fuorché il suo rapporto. Esce con 0 "
       "se non c'è niente da sistemare (via libera), 3 se c'è, 1 se sorgente o archivio non si possono leggere.",
       ImportOptions({}), RunVerifica},
      {"pazienti", "--sorgente FILE.db --cartella-programma CARTELLA [OPZIONI]",
       "importa i pazienti con cartelle, contabilità e immagini",
       "Importa i pazienti della tabella FILE.db nell'archivio 1 o 2 dell'installazione di Molvera, con "
       "anamnesi, cartelle, righe cliniche, contabilità e immagini, poi confronta l'archivio con la sorgente "
       "(riconciliazione). Ctrl+C ferma l'importazione dopo il paziente in corso; si continua con --riprendi. "
       "Esce con 0 se tutto è stato importato, 3 se qualcosa non lo è o differisce.",
       ImportOptions({
           {"--limite", "N", "importa solo i primi N pazienti, come prova."},
           {"--riprendi", "", "continua l'ultima importazione dello stesso file nello stesso archivio, con le "
                              "stesse opzioni, importando i pazienti non ancora importati."},
           {"--da-capo", "", "annulla un'importazione non conclusa (ne rimuove i pazienti) e importa di nuovo "
                             "tutti i pazienti."},
           {"--reimporta", "", "importa di nuovo un file già importato, come nuovi pazienti."},
       }),
       RunPazienti},
      {"riconcilia", "--sorgente FILE.db --cartella-programma CARTELLA [OPZIONI]",
       "confronta un archivio con la sorgente importata",
       "Confronta in qualsiasi momento l'archivio con la sorgente dell'importazione registrata (tutte le sue "
       "esecuzioni), valore per valore, con le opzioni con cui fu fatta. Esce con 0 se tutto corrisponde, 3 se "
       "qualcosa non è stato importato o è diverso.",
       ImportOptions({}), RunRiconcilia},
      {"prestazioni", "--sorgente FILE.db --cartella-programma CARTELLA [OPZIONI]",
       "converte un elenco prestazioni (listino)",
       "Converte un elenco prestazioni del vecchio gestionale (di solito in codici\\) in uno dei tre file "
       "prestazioni di Molvera, sostituendolo o aggiungendovi le righe. Una conversione interrotta lascia "
       "l'elenco com'era.",
       {
           {"--sorgente", "FILE.db", "l'elenco prestazioni da convertire."},
           {"--cartella-programma", "CARTELLA", "la cartella di Molvera, quella di config.ini."},
           {"--elenco", "1|2|3", "il file prestazioni di destinazione: 1 \"File Prestazioni 1\" (predefinito), "
                                 "2 \"File Prestazioni 2\", 3 \"File Prestazioni 3\" (Ortodonzia)."},
           {"--operazione", "sostituisci|aggiungi", "sostituisce l'elenco (predefinito) o vi aggiunge le righe."},
       },
       RunPrestazioni},
      {"agende", "--sorgente FILE.db|NOME --cartella-programma CARTELLA [OPZIONI]",
       "copia un'agenda degli appuntamenti",
       "Copia un'agenda del vecchio gestionale nell'agenda 1, 2 o 3 di Molvera, che prima viene svuotata. Un "
       "file che non è un'agenda si rifiuta prima di toccare nulla; una conversione interrotta lascia l'agenda "
       "com'era.",
       {
           {"--sorgente", "FILE.db|NOME", "l'agenda da copiare; un NOME senza cartella si cerca in "
                                          "CARTELLA-SORGENTE\\agenda."},
           {"--cartella-programma", "CARTELLA", "la cartella di Molvera, quella di config.ini."},
           {"--agenda", "1|2|3", "l'agenda di destinazione (predefinito 1)."},
           {"--cartella-sorgente", "CARTELLA", "la cartella del vecchio gestionale, dove si cercano le agende "
                                               "date per nome."},
       },
       RunAgende},
      {"ispeziona", "FILE.db [OPZIONI]", "mostra una tabella Paradox",
       "Mostra una tabella Paradox in formato CSV (UTF-8). Una tabella danneggiata si mostra fin dove arrivano "
       "i suoi blocchi, con un avviso e il codice di uscita 3.",
       {
           {"--codepage", "N", "la code page delle tabelle che non la dichiarano (predefinito 1252)."},
       },
       RunIspeziona},
      {"demo", "--cartella CARTELLA [OPZIONI]", "crea uno studio di prova e lo importa",
       "Crea uno studio di prova e un'installazione di Molvera in CARTELLA, importa i pazienti nell'archivio 1 "
       "con le immagini incorporate e nell'archivio 2 con le immagini copiate nella cartella delle immagini, "
       "converte i due elenchi prestazioni e le due agende.",
       {
           {"--cartella", "CARTELLA", "dove creare lo studio (sorgente\\) e l'installazione (programma\\); vuota "
                                      "o di una dimostrazione precedente."},
           {"--pazienti", "N", "i pazienti dello studio (predefinito 200)."},
           {"--senza-copia", "", "non importa nell'archivio 2 con le immagini copiate."},
       },
       RunDemo},
  };
  return verbs;
}

void PrintOption(std::ostream& out, std::string_view name, std::string_view value, const std::string& help) {
  std::string left = "  " + std::string(name);
  if (!value.empty()) left += " " + std::string(value);
  out << left;
  std::size_t column = Utf8Length(left);
  if (column + 2 > kHelpColumn) {
    out << '\n';
    column = 0;
  }
  out << std::string(kHelpColumn - column, ' ') << Wrap(help, kHelpColumn, kHelpColumn);
}

}  // namespace

const std::vector<Verb>& Verbs() { return Table(); }

const Verb* FindVerb(std::string_view name) {
  for (const Verb& verb : Table())
    if (verb.name == name) return &verb;
  return nullptr;
}

bool AsksForHelp(std::string_view word) { return word == "--help" || word == "-h"; }

void PrintUsage(std::ostream& out) {
  out << "Uso: molvera-import COMANDO [OPZIONI]\n\nComandi:\n";
  for (const Verb& verb : Table()) {
    std::string left = "  " + std::string(verb.name);
    out << left << std::string(16 - left.size(), ' ') << verb.summary << '\n';
  }
  out << "  aiuto COMANDO  mostra le opzioni del comando (come COMANDO --help)\n"
         "\nOpzioni:\n"
         "  --version     mostra la versione\n"
         "  -h, --help    mostra questo testo\n";
}

void PrintVerbUsage(std::ostream& out, const Verb& verb) {
  out << Wrap("Uso: molvera-import " + std::string(verb.name) + " " + std::string(verb.synopsis), 0, 6) << '\n'
      << Wrap(verb.description, 0, 0) << "\nOpzioni:\n";
  for (const VerbOption& option : verb.options) {
    std::string help(option.help);
    if (option.allowed) help += " " + option.allowed();
    PrintOption(out, option.name, option.value, help);
  }
  PrintOption(out, "-h, --help", "", "mostra questo testo.");
}

void PrintVersion(std::ostream& out) { out << "molvera-import " << ProgramVersion() << '\n'; }

}  // namespace molvera::app
