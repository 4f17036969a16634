#include "platform/FormatSettings.h"

namespace molvera {

FormatSettings& ProcessFormatSettings() {
  static FormatSettings settings;
  return settings;
}

}  // namespace molvera
