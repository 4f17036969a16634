#pragma once
// What the client classes share: the Firebird master interface, status handling, errors with
// the server's message, prepared statements, and values to and from message buffers. Internal to
// the layer: only access/firebird's sources (and its tests) include it.

#include <firebird/Interface.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBError.h"
#include "access/firebird/IBTransaction.h"
#include "platform/DataType.h"
#include "platform/Variant.h"

namespace molvera::ib {

namespace fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// One status object for the calls of one operation; a failing call throws FbException.
class Status {
 public:
  Status() : wrapper_(Master()->getStatus()) {}
  ~Status() { wrapper_.dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

 private:
  Firebird::ThrowStatusWrapper wrapper_;
};

// Holds one client object while a call uses it, so that a throw on the way cannot leak it: at the
// end of the scope it is released (a builder disposed) unless Disown said that a successful close,
// free or detach has already ended it, or that it was handed to a longer-lived owner.
template <typename T>
class Owned {
 public:
  explicit Owned(T* object) : object_(object) {}
  ~Owned() {
    if (!object_) return;
    if constexpr (std::is_base_of_v<Firebird::IReferenceCounted, T>) {
      object_->release();
    } else {
      object_->dispose();
    }
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* operator->() const { return object_; }
  T* get() const { return object_; }
  T* Disown() { return std::exchange(object_, nullptr); }

 private:
  T* object_;
};

// The server's message of a failed call (lines joined by '\n') and its first ISC code.
std::string MessageOf(Firebird::IStatus* status);
int GdsCodeOf(Firebird::IStatus* status);
StatusCodes CodesOf(Firebird::IStatus* status);
// IBError "what: server message".
[[noreturn]] void Raise(const Firebird::FbException& e, const std::string& what, const std::string& file = "");

// The name handed to the client for a connection string (local paths mapped, see IBDatabase.h).
std::string ClientDatabaseName(const std::string& connectionString);

// The description of one column or parameter of a message.
struct Column {
  std::string name;
  std::string relation, field;  // the table column it is, when it is one
  unsigned type = 0;  // SQL_... without the null bit
  int subType = 0;
  unsigned length = 0;
  int scale = 0;
  unsigned charSet = 0;
  bool nullable = true;
  unsigned offset = 0, nullOffset = 0;
};
std::vector<Column> Describe(Firebird::IMessageMetadata* meta);
DataType DataTypeOf(const Column& c);
int SizeOf(const Column& c);  // characters of a text column, 0 otherwise

// A field's value converted to its column type as a write stores it (text cut to `size`
// characters, money rounded to `decimals`); raises IBError naming the column and the value.
Variant ConvertForColumn(DataType type, int size, int decimals, const std::string& name, const Variant& value);

// A prepared statement and its messages, owned by the connection's cache.
struct Prepared {
  Firebird::IStatement* stmt = nullptr;
  Firebird::IMessageMetadata* inMeta = nullptr;
  Firebird::IMessageMetadata* outMeta = nullptr;
  std::vector<Column> inputs, outputs;
  std::vector<std::string> paramNames;  // for statements written with named parameters
  unsigned type = 0;                    // isc_info_sql_stmt_...
  bool busy = false;                    // a cursor of it is open
  std::string text;                     // as the caller wrote it (UTF-8)
  void Free();
  ~Prepared() { Free(); }
};

}  // namespace fb

struct TIBDatabase::Impl {
  explicit Impl(TIBDatabase& self) : self(self) {}
  TIBDatabase& self;
  Firebird::IAttachment* att = nullptr;
  int dialect = 3;
  std::set<TIBTransaction*> transactions;  // those with work on this connection
  std::map<std::string, std::vector<std::shared_ptr<fb::Prepared>>> cache;

  // UTF-8 to WIN1252, reporting each replaced character.
  std::string Encode(const std::string& utf8);
  static std::string Decode(const std::string& win1252);
  Firebird::IAttachment* Attachment();  // raises IBError when not connected
  // A prepared statement for the text, from the cache when it is there and free. With named
  // parameters ":name" turned into positional ones when `named`.
  std::shared_ptr<fb::Prepared> Prepare(Firebird::ITransaction* tra, const std::string& text, bool named);
  // Drops the cached statements no cursor uses, so that definitions can change under them.
  void ReleaseIdleStatements();
  std::vector<unsigned char> Dpb(bool create);
  // Opens the connection, or creates the database first when `create`.
  void Attach(bool create);
};

struct TIBTransaction::Impl {
  explicit Impl(TIBTransaction& self) : self(self) {}
  TIBTransaction& self;
  bool active = false;
  struct Handle {
    TIBDatabase* db;
    Firebird::ITransaction* tra;
  };
  std::vector<Handle> handles;
  std::set<TIBDataSet*> datasets;

  // The transaction on the database, starting it (and the whole transaction) when needed.
  Firebird::ITransaction* HandleFor(TIBDatabase& db);
  void Register(TIBDataSet* ds) { datasets.insert(ds); }
  void Unregister(TIBDataSet* ds) { datasets.erase(ds); }
  // The connection is closing: its part ends with the default action.
  void DatabaseClosing(TIBDatabase& db);
  void End(bool commit, bool retaining);
  // Runs a statement without parameters or rows (a savepoint's) on each database of the active
  // transaction; `failure` begins the message of an error.
  void RunOnEach(const std::string& statement, const std::string& failure);
  std::vector<unsigned char> Tpb() const;
  void CloseDataSets(TIBDatabase* onlyDb);
  void Forget(TIBDatabase& db);
};

namespace fb {

// How the layer's sources reach the state behind its public classes, each of which names this
// struct its friend.
struct Internal {
  using Database = TIBDatabase::Impl;
  using Transaction = TIBTransaction::Impl;
  using DataSet = TIBDataSet::Impl;
  static Database& Of(TIBDatabase& db) { return *db.impl_; }
  static Transaction& Of(TIBTransaction& tr) { return *tr.impl_; }
  static DataSet& Of(TIBDataSet& ds) { return *ds.impl_; }
};

// The connection and transaction a statement runs in, for blobs and text.
struct Context {
  Internal::Database& db;
  Firebird::ITransaction* tra;
};

// The context of a statement of `db` in `tr`, starting the transaction when it is not active.
Context ContextFor(TIBDatabase& db, TIBTransaction& tr);

// Reads one column of a fetched message (blobs are read whole).
Variant ReadValue(Context& ctx, const Column& c, const unsigned char* msg);

// The input message of a statement from values in parameter order; `describe(i)` names
// parameter i for messages.
void BuildInput(Context& ctx, const Prepared& p, const std::vector<Variant>& values,
                const std::function<std::string(std::size_t)>& describe, std::vector<unsigned char>& buffer);
// One value into its place in an input message (null flag included); `describe(index)` names
// it in the error a value the column cannot take raises.
void PutInput(Context& ctx, const Column& c, const Variant& value, unsigned char* message,
              const std::function<std::string(std::size_t)>& describe, std::size_t index);

// Counts a statement run, for StatementsExecuted.
// Closes an open cursor (released when the close fails, so nothing is left behind) and gives its
// statement back to the cache; both are reset.
void CloseCursor(Firebird::IResultSet*& cursor, std::shared_ptr<Prepared>& prepared);

void CountStatement();
// Counts a call that waits for the engine's answer, for RoundTrips.
void CountRoundTrip();

// Runs a prepared statement that returns at most one row; outputs in column order.
std::vector<Variant> Execute(Context& ctx, Prepared& p, const std::vector<Variant>& values,
                             const std::function<std::string(std::size_t)>& describe);

}  // namespace fb

// The connection an open dataset runs on (its state is known only to IBDataSet.cpp).
TIBDatabase* OpenDatabaseOf(TIBDataSet& ds);

}  // namespace molvera::ib
