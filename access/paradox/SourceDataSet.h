#pragma once
// TSourceDataSet: what TTable and TQuery share: opening and closing, a cursor over the chosen
// records of one table file (First, Next, Prior, Last, Eof, Bof, Locate), and the fields in the
// table's column order. Data sources linked to it hear of every change of the current row, so
// a detail query follows its master.
//
// The cursor works like a Delphi dataset's: after Open or First it stands on the first row with
// Bof set; Next on the last row sets Eof and stays; an empty dataset is both Bof and Eof and
// reads every field as null. Navigating or reading fields of a closed dataset raises Error.
// The TField objects live from Open to Close; a detail's re-run keeps them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access/paradox/Field.h"
#include "access/paradox/RowList.h"
#include "access/paradox/TableFile.h"
#include "platform/Variant.h"

namespace molvera::paradox {

class TDataSource;

class TSourceDataSet {
 public:
  virtual ~TSourceDataSet();
  TSourceDataSet(const TSourceDataSet&) = delete;
  TSourceDataSet& operator=(const TSourceDataSet&) = delete;

  bool Active() const { return table_ != nullptr; }
  void SetActive(bool active);
  // Opening an open dataset does nothing; on an error the dataset stays closed.
  void Open();
  void Close();

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return rows_.empty(); }
  std::size_t RecordCount() const;

  // Goes to the first row whose column equals the value as the column's type compares (a null
  // value finds a null column); false, and the cursor stays, when there is none.
  bool Locate(std::string_view fieldName, const Variant& value);
  // Goes to the row of that record number; false, and the cursor stays, when the dataset has
  // none.
  bool MoveToRecord(std::size_t record);

  std::size_t FieldCount() const;
  TField& Fields(std::size_t index) const;
  // Without regard to case; raises Error naming the column and the table when it is missing.
  TField& FieldByName(std::string_view name) const;
  TField* FindField(std::string_view name) const;
  // Changes whenever the fields are made anew (at each open), and is never the same for two sets
  // of fields: a caller that keeps what it worked out from the columns checks it.
  std::uint64_t FieldsVersion() const { return fieldsVersion_; }

  // The open table file (null when closed) and the record number of the current row.
  const std::shared_ptr<const TableFile>& Table() const { return table_; }
  std::size_t CurrentRecord() const;

  // The table as messages name it: its file name.
  virtual std::string TableDescription() const = 0;

  // What opening found when it compared the table's header with its blocks; a damaged table is
  // read as far as its blocks go. Raises Error when the dataset is closed.
  const TableIntegrity& Integrity() const;
  // "Tabella 'NAME' danneggiata: dichiarate N righe, lette M; ..." for a damaged table, else "".
  std::string DamageWarning() const;

 protected:
  TSourceDataSet() = default;

  // Opens the table file and chooses its rows in their order; raises on failure.
  virtual void OpenTable(std::shared_ptr<const TableFile>& table, RowList& rows) = 0;

  // Replaces the rows of the open dataset and goes to the first one.
  void ResetRows(RowList rows);
  void RequireActive() const;

 private:
  friend class TField;
  friend class TDataSource;

  Variant CurrentValue(std::size_t field) const;
  bool CurrentIsNull(std::size_t field) const;
  void CurrentRowChanged();
  void BuildFields();

  std::shared_ptr<const TableFile> table_;
  RowList rows_;
  std::size_t pos_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::vector<std::unique_ptr<TField>> fields_;
  std::unordered_map<std::string, std::size_t> fieldsByName_;  // folded name -> position
  std::vector<TDataSource*> sources_;                           // data sources over this dataset
  bool notifying_ = false;
  std::uint64_t fieldsVersion_ = 0;
};

}  // namespace molvera::paradox
