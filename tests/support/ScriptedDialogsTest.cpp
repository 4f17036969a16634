#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace molvera {
namespace {

using testkit::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

TEST(ScriptedDialogs, AnswersInScriptOrderAndRecordsEveryCall) {
  ScriptedDialogs dialogs;
  dialogs.AnswerOpenFile("c:\\pravel\\dati\\pazienti.db").AnswerConfirm(true).AnswerChooseFolder(std::nullopt);
  Dialogs& ui = dialogs;

  EXPECT_EQ(ui.OpenFile("c:\\pravel\\dati", "*.db|*.db"), "c:\\pravel\\dati\\pazienti.db");
  EXPECT_TRUE(ui.Confirm("Desideri avviare la conversione"));
  ui.SetBusy(true);
  EXPECT_TRUE(dialogs.Busy());
  ui.SetBusy(false);
  ui.Message("Conversione terminata", "");
  EXPECT_EQ(ui.ChooseFolder("c:\\pravel", "Cartella Gestionale"), std::nullopt);
  ui.Error("Tabella non trovata");

  ASSERT_EQ(dialogs.Calls().size(), 7u);
  EXPECT_EQ(dialogs.Calls()[0].kind, Kind::OpenFile);
  EXPECT_EQ(dialogs.Calls()[0].text, "c:\\pravel\\dati");
  EXPECT_EQ(dialogs.Calls()[0].detail, "*.db|*.db");
  EXPECT_EQ(dialogs.Calls()[5].detail, "Cartella Gestionale");
  EXPECT_EQ(dialogs.Texts(Kind::Busy), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(dialogs.Texts(Kind::Message), (std::vector<std::string>{"Conversione terminata"}));
  EXPECT_EQ(dialogs.Texts(Kind::Error), (std::vector<std::string>{"Tabella non trovata"}));
  EXPECT_EQ(dialogs.UnusedAnswers(), 0u);
}

TEST(ScriptedDialogs, AnUnscriptedQuestionFailsTheTest) {
  ScriptedDialogs dialogs;
  EXPECT_THROW(dialogs.Confirm("Desideri avviare la conversione"), std::logic_error);
  dialogs.AnswerOpenFile(std::nullopt);
  EXPECT_THROW(dialogs.Confirm("Desideri avviare la conversione"), std::logic_error);  // wrong kind
  EXPECT_EQ(dialogs.UnusedAnswers(), 1u);
  EXPECT_EQ(dialogs.OpenFile("c:\\", "*.db|*.db"), std::nullopt);
}

}  // namespace
}  // namespace molvera
