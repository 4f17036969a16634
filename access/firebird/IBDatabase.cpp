/*
 * Connects to a Firebird database through the client's provider interface, converting statement
 * text between UTF-8 and Windows-1252 and caching prepared statements by their text. Attach builds
 * the connection parameter block from Params and SQLDialect, then attaches or creates the
 * database. Prepare hands back an idle cached statement for the same text, or prepares and caches
 * a new one. Close tells each registered transaction that the database is closing, frees every
 * cached statement and detaches, raising the first failure only after all those steps have run.
 * The destructor closes without raising and makes the remaining transactions forget this database.
 */
#include "access/firebird/IBDatabase.h"

#include "access/firebird/FbClient.h"
#include "access/firebird/IBTransaction.h"
#include "access/firebird/SqlText.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

using namespace Firebird;

namespace molvera::ib {

constexpr int kWin1252 = 1252;

// Each character that Windows-1252 cannot hold is passed to OnCharacterReplaced when that is set;
// the encoded bytes are returned either way.
std::string TIBDatabase::Impl::Encode(const std::string& utf8) {
  std::vector<std::string> replaced;
  std::string bytes = EncodeFromUtf8(utf8, kWin1252, &replaced);
  if (!replaced.empty() && self.OnCharacterReplaced) {
    for (const std::string& c : replaced) self.OnCharacterReplaced(c);
  }
  return bytes;
}

std::string TIBDatabase::Impl::Decode(const std::string& win1252) { return DecodeToUtf8(win1252, kWin1252); }

IAttachment* TIBDatabase::Impl::Attachment() {
  if (!att) throw IBError("Il database " + self.DatabaseName + " non è connesso");
  return att;
}

std::shared_ptr<fb::Prepared> TIBDatabase::Impl::Prepare(ITransaction* tra, const std::string& text, bool named) {
  // The prefix keeps named and positional preparations of the same text apart, since only the
  // named one is rewritten by ToPositional and records its parameter names.
  const std::string key = (named ? "N" : "P") + text;
  auto& entries = cache[key];
  // A busy entry is skipped, so text in use twice at once gets a second statement in the same
  // list.
  for (const auto& p : entries) {
    if (!p->busy) return p;
  }
  auto p = std::make_shared<fb::Prepared>();
  p->text = text;
  std::string sql = text;
  if (named) {
    sql::PositionalStatement ps = sql::ToPositional(text);
    sql = std::move(ps.text);
    p->paramNames = std::move(ps.params);
  }
  const std::string bytes = Encode(sql);
  fb::Status st;
  // The statement is prepared in the dialect recorded at attach time, not the current SQLDialect.
  fb::CountRoundTrip();  // the descriptions come with the answer
  p->stmt = Attachment()->prepare(&st, tra, 0, bytes.c_str(), static_cast<unsigned>(dialect),
                                  IStatement::PREPARE_PREFETCH_METADATA);
  p->type = p->stmt->getType(&st);
  p->inMeta = p->stmt->getInputMetadata(&st);
  p->outMeta = p->stmt->getOutputMetadata(&st);
  p->inputs = fb::Describe(p->inMeta);
  p->outputs = fb::Describe(p->outMeta);
  entries.push_back(p);
  return p;
}

void TIBDatabase::Impl::ReleaseIdleStatements() {
  for (auto it = cache.begin(); it != cache.end();) {
    auto& entries = it->second;
    std::erase_if(entries, [](const std::shared_ptr<fb::Prepared>& p) {
      // Busy statements are kept; a key whose list ends up empty is erased from the map.
      if (p->busy) return false;
      p->Free();
      return true;
    });
    it = entries.empty() ? cache.erase(it) : std::next(it);
  }
}

std::vector<unsigned char> TIBDatabase::Impl::Dpb(bool create) {
  fb::Status st;
  fb::Owned<IXpbBuilder> dpb(fb::Util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
  std::string user = self.ParamValue("user_name");
  // Without a user_name line the connection uses SYSDBA, and a password is sent only when one is
  // given.
  if (user.empty()) user = "SYSDBA";
  dpb->insertString(&st, isc_dpb_user_name, user.c_str());
  const std::string password = self.ParamValue("password");
  if (!password.empty()) dpb->insertString(&st, isc_dpb_password, password.c_str());
  // The connection character set matches the Windows-1252 conversion done by Encode and Decode.
  dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
  dpb->insertInt(&st, isc_dpb_sql_dialect, self.SQLDialect);
  dpb->insertTag(&st, isc_dpb_utf8_filename);
  if (create) {
    dpb->insertString(&st, isc_dpb_set_db_charset, "WIN1252");
    dpb->insertInt(&st, isc_dpb_page_size, 8192);
  }
  const unsigned char* buffer = dpb->getBuffer(&st);
  return std::vector<unsigned char>(buffer, buffer + dpb->getBufferLength(&st));
}

void TIBDatabase::Impl::Attach(bool create) {
  const std::string target = fb::ClientDatabaseName(self.DatabaseName);
  const std::vector<unsigned char> dpb = Dpb(create);
  try {
    fb::Status st;
    const unsigned length = static_cast<unsigned>(dpb.size());
    fb::CountRoundTrip();
    att = create ? fb::Provider()->createDatabase(&st, target.c_str(), length, dpb.data())
                 : fb::Provider()->attachDatabase(&st, target.c_str(), length, dpb.data());
  } catch (const FbException& e) {
    fb::Raise(e, (create ? "Impossibile creare il database " : "Impossibile aprire il database ") + self.DatabaseName,
              target);
  }
  dialect = self.SQLDialect;
  TIBTransaction* tr = self.DefaultTransaction;
  // A default transaction with no database of its own is bound to this one.
  if (tr && !tr->DefaultDatabase) tr->DefaultDatabase = &self;
}

TIBDatabase::TIBDatabase() : impl_(std::make_unique<Impl>(*this)) {}

TIBDatabase::~TIBDatabase() {
  try {
    Close();
  } catch (...) {
    // Nothing more can be done while the connection object goes away.
  }
  // The set is copied before the walk, so a call that alters impl_->transactions does not disturb
  // the loop.
  for (TIBTransaction* tr : std::set<TIBTransaction*>(impl_->transactions)) {
    fb::Internal::Of(*tr).Forget(*this);
  }
}

bool TIBDatabase::Connected() const { return impl_->att != nullptr; }

bool TIBDatabase::ThroughServer() const {
  // The forms ClientDatabaseName hands to a server: "\\host\path", "host:path", "host@path".
  if (DatabaseName.rfind("\\\\", 0) == 0) return true;
  const std::size_t colon = DatabaseName.find(':');
  // A colon at index 1 is a drive letter: "C:\data.fdb" is local, while "srv:/data.fdb" (colon at
  // 3) goes through a server.
  return colon != std::string::npos && colon != 1;
}

std::string TIBDatabase::ParamValue(const std::string& name) const {
  for (const std::string& line : Params) {
    const std::size_t eq = line.find('=');
    const std::string key = Trim(eq == std::string::npos ? line : line.substr(0, eq));
    // Keys match regardless of case and surrounding spaces, and the first matching line wins; a
    // line without "=" gives an empty value.
    if (SameText(key, name)) return eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
  }
  return "";
}

void TIBDatabase::Open() {
  if (Connected()) return;
  impl_->Attach(false);
}

void TIBDatabase::CreateDatabase() {
  if (Connected()) throw IBError("Il database " + DatabaseName + " è già connesso");
  impl_->Attach(true);
}

void TIBDatabase::Close() {
  if (!Connected()) return;
  std::string failure;
  // A failing transaction does not stop the others; only the first message is kept.
  for (TIBTransaction* tr : std::set<TIBTransaction*>(impl_->transactions)) {
    try {
      fb::Internal::Of(*tr).DatabaseClosing(*this);
    } catch (const Error& e) {
      if (failure.empty()) failure = e.what();
    }
  }
  impl_->transactions.clear();
  for (auto& [text, entries] : impl_->cache) {
    for (auto& p : entries) p->Free();
  }
  impl_->cache.clear();
  // att is cleared before the detach, so Connected is false even when the detach fails.
  fb::Owned<IAttachment> att(std::exchange(impl_->att, nullptr));
  try {
    fb::Status st;
    fb::CountRoundTrip();
    att->detach(&st);
    att.Disown();
  } catch (const FbException& e) {
    if (failure.empty()) failure = "Errore nella chiusura del database " + DatabaseName + ": " + fb::MessageOf(e.getStatus());
  }
  if (!failure.empty()) throw IBError(failure);
}

void LoadClient() {
  static const bool loaded = [] {
    // A connection to no database at all: it fails at once, after the set-up.
    Firebird::IStatus* status = fb::Master()->getStatus();
    Firebird::CheckStatusWrapper wrapper(status);
    // The attach to an empty name is expected to fail; the status wrapper holds the error instead
    // of raising it, and the result is ignored.
    if (Firebird::IAttachment* none = fb::Provider()->attachDatabase(&wrapper, "", 0, nullptr)) none->detach(&wrapper);
    status->dispose();
    return true;
  }();
  (void)loaded;
}

}  // namespace molvera::ib
