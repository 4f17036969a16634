#include "tools/SampleData.h"

#include <cstdio>

#include "platform/Text.h"

namespace molvera::tools {
namespace {

const char* const kSurnames[] = {
    "Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo", "Ricci", "Marino", "Greco",
    "Bruno", "Gallo", "Conti", "De Luca", "Mancini", "Costa", "Giordano", "Rizzo", "Lombardi", "Moretti",
    "Barbieri", "Fontana", "Santoro", "Mariani", "Rinaldi", "Caruso", "Ferrara", "Galli", "Martini", "Leone",
    "Longo", "Gentile", "Martinelli", "Vitale", "Lombardo", "Serra", "Coppola", "De Santis", "D'Angelo",
    "Marchetti", "Parisi", "Villa", "Conte", "Ferraro", "Fabbri", "Bianco", "Marini", "Grasso", "Valentini",
    "Messina", "Sala", "De Angelis", "Gatti", "Pellegrini", "Palumbo", "Sanna", "Farina", "Rizzi", "Monti",
    "Cattaneo", "D'Amico", "Dell'Acqua", "Lo Russo", "La Rosa", "Di Pietro", "Cantù", "Noè", "Nicolò",
    "Sciarrà", "Mazzà", "Pellè", "Forlì", "Zanè", "Bertolè", "Fontanì", "Sant'Elia", "Dall'Olio"};

const char* const kMaleNames[] = {
    "Marco", "Luca", "Giuseppe", "Giovanni", "Antonio", "Francesco", "Alessandro", "Andrea", "Stefano",
    "Paolo", "Matteo", "Davide", "Niccolò", "Mosè", "Noè", "Gianluca", "Pier Paolo", "Carlo", "Giorgio",
    "Roberto", "Salvatore", "Vincenzo", "Domenico", "Emanuele", "Fabrizio", "Federico", "Lorenzo", "Michele",
    "Raffaele", "Riccardo", "Gian Maria", "Nicolò", "Tommaso", "Elia"};

const char* const kFemaleNames[] = {
    "Maria", "Anna", "Giulia", "Francesca", "Chiara", "Sara", "Laura", "Valentina", "Elena", "Alessandra",
    "Martina", "Federica", "Paola", "Rosa", "Lucia", "Silvia", "Simona", "Barbara", "Cristina", "Daniela",
    "Elisabetta", "Giovanna", "Ilaria", "Marta", "Michela", "Noemi", "Rosalia", "Teresa", "Anna Maria",
    "Maria Grazia", "Zoe", "Bénédicte"};

const char* const kStreets[] = {
    "Via Roma", "Via Garibaldi", "Corso Vittorio Emanuele II", "Via Mazzini", "Via Cavour", "Piazza Duomo",
    "Via Dante Alighieri", "Viale della Repubblica", "Via XX Settembre", "Via Verdi", "Via Marconi",
    "Largo San Nicolò", "Via Santa Lucia", "Via dell'Università", "Via Libertà", "Via Papa Giovanni XXIII",
    "Via De' Ginori", "Corso Italia", "Via Montenapoleone", "Vicolo del Pozzo"};

const char* const kProfessions[] = {
    "Impiegato", "Insegnante", "Pensionato", "Commerciante", "Operaio", "Studente", "Libero professionista",
    "Casalinga", "Medico", "Avvocato", "Artigiano", "Ingegnere"};

const char* const kAnamnesisNotes[] = {
    "Allergia alla penicillina", "In terapia anticoagulante (Coumadin)", "Diabete tipo 2, controllato",
    "Ipertensione, assume ACE-inibitori", "Portatore di pacemaker", "Gravidanza in corso: evitare RX",
    "Allergia al lattice", "Pregresso infarto (2001)", "Asma bronchiale", "Nessuna patologia di rilievo",
    "Intollerante all'articaina; usare mepivacaina", "Epatite B pregressa"};

const Town kTowns[] = {
    {"Roma", "00100", "RM", "H501"},     {"Milano", "20100", "MI", "F205"},   {"Torino", "10100", "TO", "L219"},
    {"Napoli", "80100", "NA", "F839"},   {"Bologna", "40100", "BO", "A944"},  {"Firenze", "50100", "FI", "D612"},
    {"Palermo", "90100", "PA", "G273"},  {"Venezia", "30100", "VE", "L736"},  {"Genova", "16100", "GE", "D969"},
    {"Verona", "37100", "VR", "L781"},   {"Padova", "35100", "PD", "G224"},   {"Brescia", "25100", "BS", "B157"},
    {"Bergamo", "24100", "BG", "A794"},  {"Como", "22100", "CO", "C933"},     {"Cantù", "22063", "CO", "B639"},
    {"Forlì", "47121", "FC", "D704"},    {"Mondovì", "12084", "CN", "F351"},  {"Paternò", "95047", "CT", "G371"},
    {"Canicattì", "92024", "AG", "B602"}, {"Santhià", "13048", "VC", "I337"}, {"Agliè", "10011", "TO", "A074"},
    {"Cagliari", "09100", "CA", "B354"}, {"L'Aquila", "67100", "AQ", "A345"}, {"Reggio nell'Emilia", "42121", "RE", "H223"},
    {"Sant'Agata de' Goti", "82019", "BN", "I197"}};

const Treatment kGeneral[] = {
    {"VIS", "Visita e piano di trattamento", 5000, 30, "VI", false},
    {"IGI", "Igiene orale professionale", 7050, 45, "IG", false},
    {"IGI2", "Igiene orale, seduta aggiuntiva", 5000, 30, "IG", false},
    {"SBI", "Sbiancamento professionale", 30000, 60, "", false},
    {"RXE", "Radiografia endorale", 2250, 10, "RX", true},
    {"OPT", "Ortopantomografia", 6000, 15, "RX", false},
    {"CONS1", "Otturazione in composito, una superficie", 8490, 30, "CO", true},
    {"CONS2", "Otturazione in composito, due superfici", 11000, 45, "CO", true},
    {"CONS3", "Ricostruzione in composito", 14000, 60, "CO", true},
    {"INTAR", "Intarsio in ceramica", 45000, 60, "CO", true},
    {"ENDO1", "Devitalizzazione monoradicolare", 18250, 60, "EN", true},
    {"ENDO2", "Devitalizzazione biradicolare", 23000, 75, "EN", true},
    {"ENDO3", "Devitalizzazione pluriradicolare", 28000, 90, "EN", true},
    {"RITR", "Ritrattamento endodontico", 30000, 90, "EN", true},
    {"EST", "Estrazione semplice", 7990, 30, "CH", true},
    {"ESTC", "Estrazione complessa / ottavo incluso", 20000, 60, "CH", true},
    {"IMPL", "Impianto osteointegrato", 110000, 90, "IM", true},
    {"RIALZO", "Rialzo del seno mascellare", 90000, 120, "CH", false},
    {"CORO", "Corona in metallo-ceramica", 60000, 60, "PR", true},
    {"COROZ", "Corona in zirconia", 75000, 60, "PR", true},
    {"PERNO", "Perno moncone in fibra", 11550, 30, "PR", true},
    {"PROVV", "Corona provvisoria", 8000, 30, "PR", true},
    {"PROTP", "Protesi parziale rimovibile", 90000, 60, "PR", false},
    {"PROTT", "Protesi totale (arcata)", 120000, 60, "PR", false},
    {"RIBAS", "Ribasatura protesi", 15000, 30, "PR", false},
    {"LEVIG", "Levigatura radicolare per quadrante", 9000, 45, "PA", false},
    {"CHIRP", "Chirurgia parodontale per quadrante", 40000, 90, "PA", false},
    {"SIGIL", "Sigillatura solchi", 3000, 15, "", true},
    {"FLUOR", "Fluoroprofilassi", 2480, 15, "", false},
    {"BITE", "Bite notturno", 25000, 30, "", false},
    {"URG", "Visita d'urgenza", 4000, 20, "VI", false},
    {"CERT", "Certificato medico", 1520, 10, "", false}};

const Treatment kOrthodontic[] = {
    {"ORTV", "Prima visita ortodontica", 6000, 30, "OR", false},
    {"CEFAL", "Teleradiografia e tracciato cefalometrico", 8000, 20, "OR", false},
    {"ORTFM", "Apparecchio fisso, arcata (montaggio)", 120000, 90, "OR", false},
    {"ORTFC", "Controllo apparecchio fisso", 5890, 20, "OR", false},
    {"ORTM", "Apparecchio mobile", 50000, 45, "OR", false},
    {"ALLIN", "Allineatori trasparenti, fase", 180000, 45, "OR", false},
    {"CONTEN", "Contenzione fissa", 20000, 30, "OR", false},
    {"ESPAN", "Espansore palatale", 45000, 45, "OR", false}};

// Consonants, then vowels, of the ASCII letters of a UTF-8 text; accented vowels count as vowels.
void SplitLetters(const std::string& text, std::string& consonants, std::string& vowels) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char letter = 0;
    if (c == 0xC3 && i + 1 < text.size()) {
      const unsigned char n = static_cast<unsigned char>(text[++i]);
      if (n >= 0xA0 && n <= 0xA5) letter = 'A';
      else if (n >= 0xA8 && n <= 0xAB) letter = 'E';
      else if (n >= 0xAC && n <= 0xAF) letter = 'I';
      else if (n >= 0xB2 && n <= 0xB6) letter = 'O';
      else if (n >= 0xB9 && n <= 0xBC) letter = 'U';
      else if (n >= 0x80 && n <= 0x85) letter = 'A';
      else if (n >= 0x88 && n <= 0x8B) letter = 'E';
    } else if (IsAsciiLetter(static_cast<char>(c))) {
      letter = AsciiUpper(static_cast<char>(c));
    }
    if (letter == 0) continue;
    if (std::string("AEIOU").find(letter) != std::string::npos) vowels += letter;
    else consonants += letter;
  }
}

std::string SurnameCode(const std::string& surname) {
  std::string consonants, vowels;
  SplitLetters(surname, consonants, vowels);
  return (consonants + vowels + "XXX").substr(0, 3);
}

std::string NameCode(const std::string& name) {
  std::string consonants, vowels;
  SplitLetters(name, consonants, vowels);
  if (consonants.size() >= 4) return {consonants[0], consonants[2], consonants[3]};
  return (consonants + vowels + "XXX").substr(0, 3);
}

int OddValue(char c) {
  static const int values[] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
  return values[c >= '0' && c <= '9' ? c - '0' : c - 'A'];
}

int EvenValue(char c) { return c >= '0' && c <= '9' ? c - '0' : c - 'A'; }

}  // namespace

std::span<const char* const> Surnames() { return kSurnames; }
std::span<const char* const> MaleNames() { return kMaleNames; }
std::span<const char* const> FemaleNames() { return kFemaleNames; }
std::span<const char* const> Streets() { return kStreets; }
std::span<const char* const> Professions() { return kProfessions; }
std::span<const char* const> AnamnesisNotes() { return kAnamnesisNotes; }
std::span<const Town> Towns() { return kTowns; }
std::span<const Treatment> GeneralTreatments() { return kGeneral; }
std::span<const Treatment> OrthodonticTreatments() { return kOrthodontic; }

std::string CodiceFiscale(const std::string& surname, const std::string& name, int year, int month, int day,
                          bool female, const std::string& belfiore) {
  static const char kMonths[] = "ABCDEHLMPRST";
  char dates[8];
  std::snprintf(dates, sizeof dates, "%02d%c%02d", year % 100, kMonths[(month - 1) % 12], day + (female ? 40 : 0));
  std::string code = SurnameCode(surname) + NameCode(name) + dates + belfiore;
  int sum = 0;
  for (std::size_t i = 0; i < code.size(); ++i) sum += i % 2 == 0 ? OddValue(code[i]) : EvenValue(code[i]);
  code += static_cast<char>('A' + sum % 26);
  return code;
}

}  // namespace molvera::tools
