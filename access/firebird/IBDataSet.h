#pragma once
// A buffered cursor over a select on a target database, that writes rows back through its own
// insert, modify, refresh and delete statements. In those statements ":NAME" stands for the
// current value of column NAME and ":OLD_NAME" for its value before the edit; names are matched
// without regard to case. Statements are prepared once and reused while their text is unchanged.
// A generator field fills its key column with the generator's next value when a row is appended,
// or, applied at post time, inside the insert itself (the statement returns the key it drew).
// Opening starts the transaction when it is not active.
//
// With CachedUpdates set, posted rows stay in the dataset and are written together by
// ApplyUpdates: a row computed in several steps reaches the server once, with its final values.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/firebird/IBError.h"
#include "access/firebird/IBField.h"
#include "platform/Variant.h"

namespace molvera::ib {

class TIBDatabase;
class TIBTransaction;
namespace fb { struct Internal; }

enum class DataSetState { Inactive, Browse, Edit, Insert };

struct TIBGeneratorField {
  enum class Event { OnNewRecord, OnPost };
  std::string Field;      // the key column
  std::string Generator;  // the generator's name
  int IncrementBy = 1;
  Event ApplyEvent = Event::OnNewRecord;
};

// A named parameter of the select (":idcod").
class TIBParam {
 public:
  explicit TIBParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void SetAsInteger(std::int64_t v) { value_ = Variant(v); }
  void SetAsString(const std::string& v) { value_ = Variant(v); }
  void SetAsCurrency(Currency v) { value_ = Variant(v); }
  void SetValue(const Variant& v) { value_ = v; }
  void Clear() { value_ = Variant(); }
  const Variant& Value() const { return value_; }
  // Read back after a stored procedure has run (its outputs).
  std::int64_t AsInteger() const { return value_.AsInteger(); }
  Currency AsCurrency() const { return value_.AsCurrency(); }
  std::string AsString() const { return value_.AsString(); }
  bool IsNull() const { return value_.IsNull(); }

 private:
  std::string name_;
  Variant value_;
};

class TIBDataSet {
 public:
  TIBDataSet();
  virtual ~TIBDataSet();
  TIBDataSet(const TIBDataSet&) = delete;
  TIBDataSet& operator=(const TIBDataSet&) = delete;

  TIBDatabase* Database = nullptr;
  TIBTransaction* Transaction = nullptr;
  std::vector<std::string> SelectSQL, InsertSQL, ModifySQL, RefreshSQL, DeleteSQL;
  std::optional<TIBGeneratorField> GeneratorField;

  // Select parameters: created on first use, kept across opens.
  TIBParam& ParamByName(const std::string& name);

  void Open();   // raises IBError naming the statement's table when the select fails
  // Opens on no rows without asking the server, for a caller that only appends or knows the select
  // finds none (the rows of a key just generated). The columns are those of the last real open;
  // without one, or when the select or the database has changed since, it opens for real.
  void OpenEmpty();
  void Close();  // a row appended or edited but not posted is lost, and so are cached rows
  bool Active() const;
  void SetActive(bool value) { value ? Open() : Close(); }
  DataSetState State() const;

  void First();
  void Next();
  bool Eof() const;
  bool Bof() const;
  std::size_t RecordCount() const;  // rows fetched so far (all of them after Last, or a Locate that found none)
  void Last();
  // Moves to the first row whose column equals the value; false (and no move) when none.
  bool Locate(const std::string& field, const Variant& value);

  void Append();  // a new empty row, generator filled when its event is OnNewRecord
  void Insert() { Append(); }
  void Edit();
  void Post();    // runs the insert or modify statement; raises IBError, the row stays in edit
  void Cancel();
  void Delete();  // runs the delete statement for the current row

  // Rows posted while this is set are kept in the dataset and written only by ApplyUpdates: a
  // walk sees them, and an edit of one changes what will be written. An edit of a row already
  // written is written at once.
  bool CachedUpdates = false;
  // A cached row the server refused: its place among the rows ApplyUpdates wrote (0 for the
  // first posted) and the error. The row is no longer in the dataset.
  struct UpdateFailure {
    std::size_t index;
    IBError error;
  };
  // Writes the cached rows, many to a statement (see IBBatch.h), in the order they were posted. A
  // row the server refuses is taken out and named in the result with the server's words, and the
  // others are still written; an error that leaves the database unusable is raised at once. The
  // dataset stays on the row it was on (the last row when that one was refused).
  std::vector<UpdateFailure> ApplyUpdates();
  // Drops the cached rows not written yet (an unposted row too); the dataset stays on its last row.
  void CancelUpdates();
  bool UpdatesPending() const;
  // The cached rows not written yet, taken out of the dataset (values in field order, in the
  // order they were posted), for a caller that writes them later with InsertRows.
  std::vector<std::vector<Variant>> TakeUpdates();
  // Writes rows (values in field order, as the dataset holds them) with its insert statement, many
  // to a statement, as ApplyUpdates writes cached rows: a key drawn by the insert is written back
  // into its row; a refused row is named by its place in `rows`. The dataset's own rows do not
  // change; it must be open (OpenEmpty will do).
  std::vector<UpdateFailure> InsertRows(std::vector<std::vector<Variant>>& rows);
  // Opens on rows that are in the table already (written by InsertRows, say) without asking the
  // server, as if its select had read them: a walk sees them, an edit is written at once. The
  // columns are those of the last real open, as for OpenEmpty.
  void OpenOnRows(std::vector<std::vector<Variant>> rows);

  int FieldCount() const;
  // Changes whenever the fields are made anew, and is never the same for two sets of fields: a
  // caller that keeps TIBField pointers checks it.
  int FieldsVersion() const;
  TIBField& Fields(int index);
  TIBField& FieldByName(const std::string& name);  // raises IBError when missing
  TIBField* FindField(const std::string& name);

 private:
  friend struct fb::Internal;  // the layer's own sources reach the state through FbClient.h
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace molvera::ib
