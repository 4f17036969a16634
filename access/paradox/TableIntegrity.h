#pragma once
// What opening a table found when it compared its header with the chain of data blocks. A
// table whose blocks disagree with the header (rows missing or too many, a chain cut short or
// without a start, block counts that differ, a block whose "last record" offset the format does
// not allow) is damaged: it is still read as far as its blocks go, and every caller can see how
// far that is and say so.

#include <cstdint>
#include <string>
#include <vector>

namespace molvera::paradox {

struct TableIntegrity {
  std::uint64_t declaredRows = 0;     // as the header counts them
  std::uint64_t rowsRead = 0;         // as the blocks of the chain hold them
  std::vector<std::string> problems;  // what else disagrees, in Italian; empty for a sound table

  bool damaged() const { return declaredRows != rowsRead || !problems.empty(); }

  // "Tabella 'NAME' danneggiata: dichiarate N righe, lette M; PROBLEM; ..." or "" when sound.
  std::string Warning(const std::string& tableName) const {
    if (!damaged()) return {};
    std::string text = "Tabella '" + tableName + "' danneggiata: dichiarate " + std::to_string(declaredRows) +
                       " righe, lette " + std::to_string(rowsRead);
    for (const std::string& p : problems) text += "; " + p;
    return text;
  }
};

}  // namespace molvera::paradox
