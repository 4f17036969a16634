/*
 * Turns an import's left-out and damaged counts into labelled lines, in the fixed order the
 * report, terminal and window print them. A count left out of this list is never printed.
 */
#include "import/common/ImportObserver.h"

namespace molvera {

std::vector<CountLine> LeftOutCountLines(const ImportCounts& c) {
  return {
      {"Movimenti di tipo 10 non importati", c.kind10MovementsLeftOut},
      {"Descrizioni delle fatture non importate", c.invoiceDescriptionsLeftOut},
      {"Righe tralasciate", c.rowsDropped},
      {"Valori tralasciati", c.columnsDropped},
      {"Valori danneggiati (importati come letti)", c.valuesDamaged},
      {"Tabelle danneggiate (lette fin dove arrivano i blocchi)", c.damagedTables},
      {"Caratteri sostituiti", c.charactersReplaced},
  };
}

}  // namespace molvera
