#pragma once
// A connection to one target database through the Firebird 3 client's interfaces.
//
// DatabaseName is a connection string: a local path (opened in-process by the embedded engine,
// after the file-system layer's path mapping; a bare name such as "file.fdb" is looked for in
// the program's "database" folder) or a host joined to a path ("host:path", "\\host\path",
// "host@path"), which goes through a server. Text travels as WIN1252: strings inside the program
// are UTF-8; a character with no WIN1252 form is replaced by '?' and reported to
// OnCharacterReplaced.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace molvera::ib {

class TIBTransaction;
namespace fb { struct Internal; }

class TIBDatabase {
 public:
  TIBDatabase();
  ~TIBDatabase();  // disconnects; an open transaction takes its default action
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  std::string DatabaseName;
  std::vector<std::string> Params;  // "user_name=...", "password=..."
  bool LoginPrompt = false;         // kept for the settings; the client never prompts
  int SQLDialect = 3;
  TIBTransaction* DefaultTransaction = nullptr;
  // Whether rows written many at a time (IBBatch.h) travel in blocks. Auto: through a server, where
  // every call waits on the network, yes; on the embedded engine, where a call costs nothing but
  // its work and a block's rows cost the engine more than the same rows one by one, no.
  enum class Blocks { Auto, Always, Never };
  Blocks BatchBlocks = Blocks::Auto;
  // Whether the connection goes through a server (its name has a host).
  bool ThroughServer() const;
  // Called with each character (UTF-8) that had no WIN1252 form and became '?'.
  std::function<void(const std::string& character)> OnCharacterReplaced;

  void Open();   // raises IBError with the server's message and the database name
  void Close();  // ends the transactions of this connection with their default action
  bool Connected() const;
  void SetConnected(bool value) { value ? Open() : Close(); }

  // Creates a new database at DatabaseName with the given SQL dialect, WIN1252 as its default
  // character set, and leaves it connected.
  void CreateDatabase();

  // The parameter value of "name=value" in Params, or "" when absent.
  std::string ParamValue(const std::string& name) const;

 private:
  friend struct fb::Internal;  // the layer's own sources reach the state through FbClient.h
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sets the client library up as its first connection attempt does. The library then installs
// handlers of its own for SIGINT and SIGTERM, which shut its connections down under a running
// program; a program that stops on those signals itself calls this first and installs its own
// handlers after it, so that they replace the library's. Once per process. Raises IBError only
// when the library cannot be loaded (on Windows, fbclient.dll not found: see ClientLibrary.h).
void LoadClient();

// Statements this process has run on any connection (opened selects included): the benchmark's
// measure of the work per patient.
std::uint64_t StatementsExecuted();

// Calls this process has made that wait for the database engine's answer: connecting and
// disconnecting, starting and ending a transaction, preparing, running a statement or opening a
// cursor (whose first rows come back with the answer), creating, closing and opening a blob and
// reading a segment of it. Closing a cursor and freeing a statement travel with the next call,
// and a blob's segments with its close: they are not counted, nor are the fetches after a
// cursor's first answer, which the server's client takes many rows at a time. The embedded engine
// counts the same calls: each is a wait on a network when the archive is on a server.
std::uint64_t RoundTrips();

}  // namespace molvera::ib
