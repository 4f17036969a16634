#pragma once
// TForm1, the window "Molvera - Importazione dati": three tabs ("Importazione pazienti",
// "Elenco prestazioni", "Agende") with the controls named as the practice program names them.
// The window only shows: each handler writes the user's entries into the console's controls,
// runs the console's handler (errors go to the error box) and shows the controls again.
// Creating the window runs FormCreate.
//
// The patient import runs on a thread of its own so the window keeps painting: LabelStato names
// the patient and a progress bar counts the patients done, both fed by queued signals, and
// "Interrompi" ends the import between two patients. Meanwhile every other control is disabled
// and nothing of the window touches the import's objects.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "console/ButtonEdit.h"
#include "console/ElidedLabel.h"
#include "console/ImportConsole.h"
#include "convert/ConversionObjects.h"
#include "platform/Dialogs.h"

namespace molvera {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The client area of the fixed-size frame.
  static constexpr int kClientWidth = 467;
  static constexpr int kClientHeight = 362;

  explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  ImportConsole& console() { return console_; }
  ConversionObjects& conversions() { return console_.conversions; }

  // From the confirmed start of a patient import until its closing message has been shown.
  bool PatientImportRunning() const { return console_.PatientImportRunning(); }
  // "Interrompi": the import ends before the next patient. Any thread may call it.
  void RequestPatientImportStop();

  // Handlers, as the controls call them.
  void FormCreate();
  void ComboBoxGestChange();
  void cxButtonEdit2PropertiesButtonClick();
  void ActionChooseFilePdxExecute();
  void ActionAvviaExecute();
  void ActionAvviaUpdate();
  void ActionCodConvExecute();
  void ActionAgConvertExecute();
  void SpeedButton1Click();
  void SpeedButton2Click();

  // The user's entries into the console's controls, and back.
  void ReadControls();
  void ShowControls();

  QTabWidget* PageControl1;
  QWidget* TabPazienti;
  QWidget* TabPrestazioni;
  QWidget* TabAgende;

  // "Importazione pazienti"
  QComboBox* ComboBoxGest;
  ButtonEdit* cxButtonEdit2;
  QPushButton* ButtonChooseFilePdx;
  ElidedLabel* LabelFile;
  QCheckBox* CBEuro;
  QCheckBox* CBImg;
  QComboBox* ComboBoxFile;
  QLabel* LabelAttenzione;
  QPushButton* ButtonAvvia;
  ElidedLabel* LabelStato;  // the patient being imported, cut short with "..." when too long
  QProgressBar* ProgressPazienti;  // patients done of the total, shown while the import runs
  QPushButton* ButtonInterrompi;
  QLabel* LabelNB;
  QGroupBox* GroupBoxImg;
  QLabel* LabelImpostazioni;
  ButtonEdit* cxButtonEdit1;
  QLineEdit* cxTextPathImg;
  QRadioButton* CBImgOpz1;
  QRadioButton* CBImgOpz2;
  QCheckBox* CBForn;

  // "Elenco prestazioni"
  QListWidget* ListBoxCod;
  QComboBox* ComboBoxCod;
  QComboBox* ComboBoxOpCod;
  QPushButton* SpeedButton2;
  QPushButton* ButtonCodConv;

  // "Agende"
  QListWidget* CheckListBoxAg;
  QPushButton* SpeedButton1;
  QComboBox* ComboBoxAg;
  QPushButton* ButtonAgConvert;

  QAction* ActionChooseFilePdx;
  QAction* ActionAvvia;
  QAction* ActionCodConv;
  QAction* ActionAgConvert;

 signals:
  // From the import's thread, delivered queued.
  void PatientStatusChanged(const QString& status);
  void PatientsDoneChanged(qint64 done, qint64 total);
  // The import has ended and its message has been shown.
  void PatientImportEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void PatientImportThreadFinished();
  // Every control but the status line, the progress bar and "Interrompi" off while importing.
  void ShowPatientImportRunning(bool running);
  void BuildPatientTab();
  void BuildServicesTab();
  void BuildAgendaTab();
  QAction* MakeAction(const QString& caption, const QString& hint, void (TForm1::*handler)());
  QPushButton* ActionButton(QAction* action, bool bold);
  void Run(void (ImportConsole::*handler)());

  ImportConsole console_;
  QTimer idle_;
  QThread* importThread_ = nullptr;
  QElapsedTimer importClock_;  // since the import started, for the time left
  bool closeAfterImport_ = false;
};

// The progress bar's text: done of total with the percentage, and once a second has gone, the
// time left at the pace so far ("%v di %m (%p%), mancano 1 min 05 s").
QString ProgressText(qint64 done, qint64 total, double seconds);

}  // namespace molvera
