/*
 * Gets the master interface straight from the linked client library.
 */
#include "access/firebird/ClientLibrary.h"

namespace molvera::ib::fb {

Firebird::IMaster* LoadMasterInterface() { return Firebird::fb_get_master_interface(); }

}  // namespace molvera::ib::fb
