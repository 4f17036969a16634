#pragma once
// The process-wide format settings (the Italian Windows defaults). Start-up switches the time
// separator to '.', and every later text conversion of a date or time follows it.

namespace molvera {

struct FormatSettings {
  char decimalSeparator = ',';
  char dateSeparator = '/';
  char timeSeparator = ':';
};

// The one process-wide instance.
FormatSettings& ProcessFormatSettings();

}  // namespace molvera
