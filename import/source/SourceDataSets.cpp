/*
 * Builds and binds the Paradox source chain. The constructor wires each query to its master data
 * source once. BindSourceDataSets runs for each chosen table: it closes everything, opens the
 * patient table from the path's folder, and writes each detail query's SQL against the same-named
 * file in a subfolder. The parameter names match the master's column names. ReleaseDetailQueries
 * frees the detail queries after a walk.
 */
#include "import/source/SourceDataSets.h"

#include "platform/FileSystem.h"

namespace molvera {

SourceDataSets::SourceDataSets() {
  DSAn.SetDataSet(&TableAN);
  DSCart.SetDataSet(&QueryCart);
  QueryCart.SetDataSource(&DSAn);
  QueryClin.SetDataSource(&DSCart);
  QueryCont.SetDataSource(&DSCart);
  QueryContForn.SetDataSource(&DSAn);
  QueryImg.SetDataSource(&DSAn);
  // The filter text is set here but left switched off until Filtered is turned on.
  TableAN.SetFilter(kPatientFilter);
  TableAN.SetFiltered(false);
}

std::string ClinicalOrdering(int profile) {
  // Profiles 2 and above leave o.'Auto' out. Profile 1 orders by Dente, Terapia, Auto,
  // Progressivo.
  return profile >= 2 ? "o.Dente, o.Terapia, o.Progressivo" : "o.Dente, o.Terapia, o.'Auto', o.Progressivo";
}

bool BindSourceDataSets(SourceDataSets& s, const std::string& path, int profile) {
  // Everything is closed first, so no dataset stays open on the previous archive while its binding
  // changes.
  s.TableAN.Close();
  s.QueryCart.Close();
  s.QueryClin.Close();
  s.QueryCont.Close();
  s.QueryContMov.Close();
  s.QueryImg.Close();

  // For a path C:\arch\pazienti.db, D is the folder and F is pazienti.db. A detail query then
  // reads pazienti.db in D plus its subfolder, for example D + "clinica".
  const std::string D = fs::ExtractFilePath(path);
  const std::string F = fs::ExtractFileName(path);

  s.TableAN.SetDatabaseName(D);
  s.TableAN.SetTableName(F);
  // Whatever an earlier import left on it, a new choice starts from the table's own filter, off.
  s.TableAN.SetFiltered(false);
  s.TableAN.SetFilter(kPatientFilter);
  s.TableAN.Open();

  // The file name goes between the quotes as it is: the engine copes with a quote inside it.
  auto bind = [&](paradox::TQuery& query, const std::string& subFolder, const std::string& firstLine,
                  const std::string& ordering) {
    query.Close();
    query.SetDatabaseName(D + subFolder);
    query.SQL().clear();
    query.SQL().push_back(firstLine);
    if (!ordering.empty()) query.SQL().push_back("order by " + ordering);
  };
  auto BindPatientQuery = [&](const std::string& subFolder, paradox::TQuery& query, const std::string& ordering) {
    bind(query, subFolder, "select * from '" + F + "' o where o.\"codice cliente\" = :\"codice cliente\"", ordering);
  };
  auto BindFolderQuery = [&](const std::string& subFolder, paradox::TQuery& query, const std::string& ordering) {
    bind(query, subFolder,
         "select * from '" + F +
             "' o where o.\"codice cliente\" = :\"codice cliente\" and o.\"numero cartella\" = :\"numero cartella\"",
         ordering);
  };
  auto BindCodeQuery = [&](const std::string& subFolder, paradox::TQuery& query) {
    // The image table keys patients by its own "codice" column, which is matched against the
    // patient's code.
    bind(query, subFolder, "select * from '" + F + "' o where o.\"codice\" = :\"codice cliente\"", "");
  };

  BindPatientQuery("cartelle", s.QueryCart, "");
  BindFolderQuery("clinica", s.QueryClin, ClinicalOrdering(profile));
  BindFolderQuery("contab", s.QueryCont, "data");
  BindPatientQuery("contab", s.QueryContForn, "data");

  s.QueryContMov.Close();
  s.QueryContMov.SetDatabaseName(D + "contab");
  s.QueryContMov.SQL().clear();
  // QueryContMov takes only the rows with code 0 and folder 0. It has no parameters and no
  // ordering.
  s.QueryContMov.SQL().push_back("select * from '" + F + "' o where o.'codice cliente' = 0 and o.'numero cartella' = 0");

  // QueryImg is rebound only when the archive has an image table. Otherwise it is closed and keeps
  // its earlier SQL.
  if (fs::FileExists(D + "immagini\\" + F)) {
    BindCodeQuery("Immagini", s.QueryImg);
    return true;
  }
  s.QueryImg.Close();
  return false;
}

void ReleaseDetailQueries(SourceDataSets& source) {
  // QueryContMov is released along with the detail queries, although it follows no master.
  for (paradox::TQuery* query : {&source.QueryCart, &source.QueryClin, &source.QueryCont, &source.QueryContForn,
                                 &source.QueryImg, &source.QueryContMov})
    query->Release();
}

}  // namespace molvera
