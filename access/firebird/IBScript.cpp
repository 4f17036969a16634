#include "access/firebird/IBScript.h"

#include <regex>

#include "access/firebird/FbClient.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "access/firebird/SqlText.h"

using namespace Firebird;

namespace molvera::ib {

namespace {

enum class Kind { Statement, Commit, Rollback, IsqlOnly };

Kind KindOf(const std::string& stmt) {
  static const std::regex commit(R"(^\s*commit(\s+work)?\s*$)", std::regex::icase);
  static const std::regex rollback(R"(^\s*rollback(\s+work)?\s*$)", std::regex::icase);
  // Settings of isql itself, which the server does not know.
  static const std::regex isql(
      R"(^\s*set\s+(autoddl|names|sql\s+dialect|echo|bail|list|count|stats|plan|planonly|time|warnings|heading|blobdisplay|rowcount|width)\b.*$)",
      std::regex::icase);
  if (std::regex_match(stmt, commit)) return Kind::Commit;
  if (std::regex_match(stmt, rollback)) return Kind::Rollback;
  if (std::regex_match(stmt, isql)) return Kind::IsqlOnly;
  return Kind::Statement;
}

}  // namespace

std::vector<std::string> TIBScript::Statements() const {
  std::vector<std::string> result;
  for (std::string& s : sql::SplitScript(sql::Join(Script, "\n"), Terminator)) {
    if (KindOf(s) != Kind::IsqlOnly) result.push_back(std::move(s));
  }
  return result;
}

void TIBScript::ExecuteScript() {
  if (!Database) throw IBError("Lo script non ha un database");
  TIBTransaction* tr = Transaction ? Transaction : Database->DefaultTransaction;
  if (!tr) throw IBError("Lo script non ha una transazione (database " + Database->DatabaseName + ")");
  fb::Internal::Database& db = fb::Internal::Of(*Database);
  IAttachment* att = db.Attachment();
  for (const std::string& stmt : Statements()) {
    const Kind kind = KindOf(stmt);
    if (kind == Kind::Commit) {
      if (tr->Active()) tr->Commit();
      continue;
    }
    if (kind == Kind::Rollback) {
      if (tr->Active()) tr->Rollback();
      continue;
    }
    try {
      ITransaction* tra = fb::Internal::Of(*tr).HandleFor(*Database);
      const std::string bytes = db.Encode(stmt);
      fb::Status st;
      fb::CountRoundTrip();
      fb::Owned<IStatement> s(att->prepare(&st, tra, 0, bytes.c_str(), static_cast<unsigned>(db.dialect),
                                           IStatement::PREPARE_PREFETCH_TYPE));
      const unsigned type = s->getType(&st);
      if (type == isc_info_sql_stmt_ddl) {
        // Cached statements hold the objects they name; a definition must not meet them.
        db.ReleaseIdleStatements();
        fb::CountRoundTrip();
        s->execute(&st, tra, nullptr, nullptr, nullptr, nullptr);
        if (AutoDDL) {
          try {
            fb::CountRoundTrip();
            tra->commitRetaining(&st);  // the definition takes effect at once, as IBX's auto-DDL does
          } catch (const FbException&) {
            // A definition that fails at commit would fail every later commit too: drop it.
            CheckStatusWrapper cs(fb::Master()->getStatus());
            tra->rollbackRetaining(&cs);
            cs.dispose();
            throw;
          }
        }
      } else if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
        fb::CountRoundTrip();
        fb::Owned<IResultSet> rs(s->openCursor(&st, tra, nullptr, nullptr, nullptr, 0));
        rs->close(&st);
        rs.Disown();
      } else {
        fb::CountRoundTrip();
        s->execute(&st, tra, nullptr, nullptr, nullptr, nullptr);
      }
      s->free(&st);
      s.Disown();
    } catch (const FbException& e) {
      fb::Raise(e, "Errore nello script, istruzione \"" + stmt + "\"");
    }
  }
}

}  // namespace molvera::ib
