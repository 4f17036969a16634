#pragma once
// The states of the window's controls that start-up, the profiles and the source binding read
// and set, named like the controls. The window shows them and writes the user's changes back
// before each handler, so the logic runs, and is tested, without a display.

#include <string>
#include <vector>

#include "console/Profiles.h"
#include "convert/ConversionObjects.h"

namespace molvera {

struct ConsoleControls {
  int PageControl1 = 0;  // the tab shown

  // "Importazione pazienti"
  int ComboBoxGest = kPravel;
  std::string cxButtonEdit2;  // the source installation folder
  std::string LabelFile = "File:";
  bool CBEuro = false;
  bool CBImgVisible = false;
  bool CBImgChecked = true;
  int ComboBoxFile = 0;
  bool ActionAvviaEnabled = false;
  std::string LabelStato = "        ";
  bool GroupBoxImgVisible = false;
  std::string cxButtonEdit1;  // the imaging program's folder
  std::string cxTextPathImg;  // its automatic save path
  bool CBImgOpz1 = false;
  bool CBImgOpz2 = true;
  bool CBFornChecked = false;  // never shown

  // "Elenco prestazioni"
  std::vector<CheckListEntry> ListBoxCod;
  int ComboBoxCod = 0;
  int ComboBoxOpCod = 0;

  // "Agende"
  std::vector<CheckListEntry> CheckListBoxAg;
  int ComboBoxAg = 0;

  // The one open-file dialog's initial folder, until "File da convertire" sets it.
  std::string OpenDialog1InitialDir = "c:\\programmi\\ortens\\qdesk\\dati";
};

// The filter of OpenDialog1.
inline constexpr const char* kSourceFileFilter = "*.db|*.db";

}  // namespace molvera
