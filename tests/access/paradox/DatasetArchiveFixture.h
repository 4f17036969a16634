#pragma once
// A small source archive laid out as the import expects it: the patient table F in a folder D
// and tables of the same name in D's sub-folders "cartelle", "clinica", "contab", "Immagini".
// Its rows are described next to the expectations of the tests that use them.

#include <string>

#include "DatasetFixture.h"
#include "access/paradox/Query.h"
#include "platform/DateTime.h"

namespace molvera::testkit {

class ArchiveTest : public DatasetFolder {
 protected:
  using FieldType = paradox::FieldType;

  void WriteArchive(const std::string& f) {
    WriteTable(folder_ / f, {{"Codice Cliente", FieldType::Long}, {"Cognome", FieldType::Alpha, 20}},
               {{1, "Rossi"}, {-5, "Fornitore"}, {2, "Bianchi"}, {3, "Verdi"}});
    // Column names in other cases and other numeric types than the master's.
    WriteTable(folder_ / "cartelle" / f,
               {{"CODICE CLIENTE", FieldType::Long}, {"Numero Cartella", FieldType::Short}, {"Data apertura", FieldType::Date}},
               {{1, 1, EncodeDate(2019, 1, 1)}, {2, 1, EncodeDate(2019, 6, 1)}, {1, 2, EncodeDate(2020, 1, 1)}});
    WriteTable(folder_ / "clinica" / f,
               {{"codice cliente", FieldType::Long}, {"numero cartella", FieldType::Number}, {"Dente", FieldType::Short},
                {"Terapia", FieldType::Alpha, 8}, {"Auto", FieldType::Logical}, {"Progressivo", FieldType::Short},
                {"Descr", FieldType::Alpha, 4}},
               {{1, 1.0, 21, "B", false, 1, "r0"},
                {1, 1.0, 11, "b", true, 0, "r1"},
                {1, 1.0, 11, "A", true, 3, "r2"},
                {2, 1.0, 11, "A", true, 3, "r3"},
                {1, 1.0, Variant(), "Z", false, 9, "r4"},
                {1, 1.0, 11, "A", false, 7, "r5"},
                {1, 1.0, 11, "A", true, 3, "r6"},
                {1, 2.0, 48, "C", false, 1, "r7"}});
    WriteTable(folder_ / "contab" / f,
               {{"Codice Cliente", FieldType::Long}, {"Numero Cartella", FieldType::Short}, {"Data", FieldType::Date},
                {"Importo", FieldType::Currency}, {"Descr", FieldType::Alpha, 4}},
               {{1, 1, EncodeDate(2020, 3, 1), 10.0, "c0"},
                {0, 0, EncodeDate(2019, 1, 1), 1.0, "m0"},
                {1, 2, EncodeDate(2020, 1, 15), 20.0, "c2"},
                {1, 1, EncodeDate(2019, 12, 31), 30.0, "c3"},
                {1, 1, Variant(), 40.0, "c4"},
                {0, 0, EncodeDate(2018, 1, 1), 2.0, "m1"},
                {2, 1, EncodeDate(2021, 1, 1), 50.0, "c6"}});
    WriteTable(folder_ / "Immagini" / f,
               {{"Codice", FieldType::Long}, {"Cartella", FieldType::Short}, {"IMMAGINE", FieldType::Graphic}, {"Descr", FieldType::Alpha, 4}},
               {{2, 1, Bytes{'B', 'M', 1}, "i0"}, {1, 1, Bytes{'B', 'M', 2, 2}, "i1"}, {1, 2, Variant(), "i2"}});
  }

  // What the console's binders do: folder, first line, optional "order by" line.
  void Bind(paradox::TQuery& q, const std::string& sub, const std::string& first, const std::string& order = "") {
    q.Close();
    q.SetDatabaseName(Folder(sub));
    q.SQL().clear();
    q.SQL().push_back(first);
    if (!order.empty()) q.SQL().push_back("order by " + order);
  }

  static std::string PatientSelect(const std::string& f) {
    return "select * from '" + f + "' o where o.\"codice cliente\" = :\"codice cliente\"";
  }
  static std::string FolderSelect(const std::string& f) {
    return PatientSelect(f) + " and o.\"numero cartella\" = :\"numero cartella\"";
  }
  static std::string MovementSelect(const std::string& f) {
    return "select * from '" + f + "' o where o.'codice cliente' = 0 and o.'numero cartella' = 0";
  }
  static std::string ImageSelect(const std::string& f) {
    return "select * from '" + f + "' o where o.\"codice\" = :\"codice cliente\"";
  }
};

}  // namespace molvera::testkit
