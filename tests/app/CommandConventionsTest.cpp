// The conventions of the command as a technician meets them: --version, every verb's usage by
// "--help", "-h" and "aiuto VERB" (one option per line, within 80 columns, allowed values listed),
// and every error in the one style "molvera-import VERB: ..." with what to do.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "schema/TargetSchema.h"
#include "tests/app/CommandRun.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

using Result = testkit::CommandResult;

class CommandConventionsTest : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& words) { return testkit::RunImportCommand(words, folder_.path()); }

  testkit::TestFolder folder_;
};

const char* const kVerbs[] = {"verifica", "pazienti", "prestazioni", "agende", "ispeziona", "demo"};

std::size_t Columns(const std::string& line) {
  std::size_t n = 0;
  for (unsigned char c : line) n += (c & 0xC0) != 0x80;
  return n;
}

// The option names a usage text lists, each at the start of its line.
std::set<std::string> ListedOptions(const std::string& usage) {
  std::set<std::string> names;
  const std::regex option(R"(^  (--[a-z-]+))");
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, option) && m[1] != "--help") names.insert(m[1]);
  }
  return names;
}

TEST_F(CommandConventionsTest, VersionAndTheListOfCommands) {
  const Result version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("molvera-import [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;

  for (const std::vector<std::string>& words : {std::vector<std::string>{"aiuto"}, {"--help"}, {"-h"}}) {
    const Result list = Run(words);
    EXPECT_EQ(list.exitCode, 0) << words[0];
    for (const char* verb : kVerbs) EXPECT_NE(list.out.find(std::string("\n  ") + verb + " "), std::string::npos) << verb;
  }
  const Result none = Run({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err.rfind("molvera-import: manca il comando\n", 0), 0u) << none.err;
}

TEST_F(CommandConventionsTest, EveryVerbTellsItsUsageOneOptionPerLineWithin80Columns) {
  for (const char* verb : kVerbs) {
    SCOPED_TRACE(verb);
    const Result help = Run({verb, "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(std::string("Uso: molvera-import ") + verb + " ", 0), 0u) << help.out;
    // The same text, however it is asked for; a word after the verb does not hide it.
    EXPECT_EQ(Run({verb, "-h"}).out, help.out);
    EXPECT_EQ(Run({"aiuto", verb}).out, help.out);
    EXPECT_EQ(Run({verb, "--sorgente", "x.db", "--help"}).out, help.out);
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(Columns(line), 80u) << line;
    EXPECT_NE(help.out.find("\n  -h, --help "), std::string::npos);
  }
  // Allowed values are listed: the source systems by number and name.
  const std::string pazienti = Run({"pazienti", "--help"}).out;
  const std::string systems = std::regex_replace(pazienti, std::regex("\n +"), " ");
  EXPECT_NE(systems.find("0 \"Q-Desk 2001\", 1 \"Pravel Suite 32\", 2 \"Pravel Avanzato\", 3 \"Pravel\" (predefinito)"),
            std::string::npos)
      << pazienti;
  EXPECT_NE(Run({"prestazioni", "--help"}).out.find("--operazione sostituisci|aggiungi"), std::string::npos);
}

// Each option a usage lists is one the verb takes, and the verb takes no option its usage hides.
TEST_F(CommandConventionsTest, TheUsageListsExactlyTheOptionsTheVerbTakes) {
  for (const char* verb : kVerbs) {
    const std::set<std::string> listed = ListedOptions(Run({verb, "--help"}).out);
    EXPECT_GE(listed.size(), 1u) << verb;
    for (const std::string& option : listed) {
      const Result r = Run({verb, option});
      EXPECT_EQ(r.err.find("opzione sconosciuta"), std::string::npos) << verb << " " << option << ": " << r.err;
    }
    const Result unknown = Run({verb, "--non-esiste"});
    EXPECT_EQ(unknown.exitCode, 2) << verb;
    EXPECT_EQ(unknown.err, std::string("molvera-import ") + verb + ": opzione sconosciuta: --non-esiste\n" +
                               "Per le opzioni: molvera-import " + verb + " --help\n");
  }
}

TEST_F(CommandConventionsTest, EveryErrorInOneStyleWithWhatToDo) {
  const std::string program = (folder_ / "programma").string();
  schema::CreateInstallation(program);
  const std::string empty = (folder_ / "vuota").string();
  std::filesystem::create_directories(empty);
  const std::string missing = (folder_ / "manca").string();
  const std::string table = (folder_ / "manca.db").string();
  const struct {
    std::vector<std::string> words;
    int exitCode;
    std::string err;  // the whole error stream, or its beginning when it ends with "..."
  } cases[] = {
      {{"importa"}, 2, "molvera-import: comando sconosciuto \"importa\"\nPer l'elenco dei comandi: molvera-import aiuto\n"},
      {{"aiuto", "importa"}, 2, "molvera-import: comando sconosciuto \"importa\"\nPer l'elenco dei comandi: molvera-import aiuto\n"},
      {{"pazienti", "--sorgente", table}, 2,
       "molvera-import pazienti: manca --cartella-programma (la cartella di config.ini)\n"
       "Per le opzioni: molvera-import pazienti --help\n"},
      {{"ispeziona"}, 2, "molvera-import ispeziona: manca il file della tabella\nPer le opzioni: molvera-import ispeziona --help\n"},
      {{"ispeziona", "a.db", "b.db"}, 2, "molvera-import ispeziona: troppi argomenti: b.db\nPer le opzioni: molvera-import ispeziona --help\n"},
      {{"ispeziona", "-x"}, 2, "molvera-import ispeziona: opzione sconosciuta: -x\nPer le opzioni: molvera-import ispeziona --help\n"},
      {{"agende", "--sorgente", table, "--cartella-programma", program, "--agenda", "4"}, 2,
       "molvera-import agende: --agenda vale 1, 2 o 3, non \"4\"\nPer le opzioni: molvera-import agende --help\n"},
      // A folder that is no installation is refused before anything is written there.
      {{"pazienti", "--sorgente", table, "--cartella-programma", empty}, 1,
       "molvera-import pazienti: la cartella \"" + empty + "\" non è un'installazione di Molvera: manca config.ini.\n"
       "Indicare la cartella di Molvera, quella che contiene config.ini e la cartella database.\n"},
      {{"verifica", "--sorgente", table, "--cartella-programma", missing}, 1,
       "molvera-import verifica: la cartella \"" + missing + "\" non esiste.\n..."},
      {{"prestazioni", "--sorgente", table, "--cartella-programma", empty}, 1,
       "molvera-import prestazioni: la cartella \"" + empty + "\" non è un'installazione di Molvera: manca config.ini...."},
      {{"agende", "--sorgente", table, "--cartella-programma", missing}, 1,
       "molvera-import agende: la cartella \"" + missing + "\" non esiste...."},
      {{"ispeziona", table}, 1, "molvera-import ispeziona: ..."},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.words);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.words[0] << " " << r.err;
    if (c.err.size() > 3 && c.err.compare(c.err.size() - 3, 3, "...") == 0)
      EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << r.err;
    else
      EXPECT_EQ(r.err, c.err);
  }
  // Nothing was created in the folders refused.
  EXPECT_TRUE(std::filesystem::is_empty(empty));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace molvera
