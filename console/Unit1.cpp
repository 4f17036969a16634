#include "console/Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "console/QtDialogs.h"
#include "convert/Agenda.h"
#include "convert/ServicesList.h"

namespace molvera {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

template <typename W>
W* Bold(W* widget) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
  return widget;
}

// The two long notes of the patient tab, a little smaller than the controls' text.
QLabel* Note(const QString& text, const QFont& dialogFont, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(dialogFont.pointSizeF() - 0.5);
  label->setFont(font);
  return label;
}

QComboBox* DropDownList(const QStringList& items, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->addItems(items);
  combo->setCurrentIndex(0);
  return combo;
}

QListWidget* CheckList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

std::vector<CheckListEntry> ReadCheckList(const QListWidget* list) {
  std::vector<CheckListEntry> entries;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    entries.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
  }
  return entries;
}

void ShowCheckList(QListWidget* list, const std::vector<CheckListEntry>& entries) {
  bool sameTexts = list->count() == static_cast<int>(entries.size());
  for (int i = 0; sameTexts && i < list->count(); ++i) sameTexts = list->item(i)->text() == Q(entries[i].text);
  if (!sameTexts) {
    list->clear();
    for (const CheckListEntry& entry : entries) {
      auto* item = new QListWidgetItem(Q(entry.text), list);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
  }
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(entries[i].checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<ConversionEntry> Entries(const std::vector<CheckListEntry>& list) {
  std::vector<ConversionEntry> entries;
  for (const CheckListEntry& entry : list) entries.push_back({entry.text, entry.checked});
  return entries;
}

void SetIndex(QComboBox* combo, int index) {
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

}  // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QWidget(parent), console_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  // A dialog frame: fixed size, no maximise button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  // The frame's size was drawn for an 8-point dialog font; larger fonts would not fit it.
  QFont dialogFont = font();
  if (dialogFont.pointSizeF() > 8) dialogFont.setPointSizeF(8);
  setFont(dialogFont);

  ActionChooseFilePdx = MakeAction(QStringLiteral("File da convertire"),
                                   QStringLiteral("Apri il file del gestionale da convertire"),
                                   &TForm1::ActionChooseFilePdxExecute);
  ActionAvvia = MakeAction(QStringLiteral("Avvia l'importazione"), QStringLiteral("Avvia l'importazione dati"),
                           &TForm1::ActionAvviaExecute);
  ActionCodConv = MakeAction(QStringLiteral("Avvia l'importazione"), QStringLiteral("Avvia la conversione dei file"),
                             &TForm1::ActionCodConvExecute);
  ActionAgConvert = MakeAction(QStringLiteral("Avvia l'importazione"), QString(), &TForm1::ActionAgConvertExecute);
  ActionAvvia->setEnabled(false);

  PageControl1 = new QTabWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(PageControl1);
  BuildPatientTab();
  BuildServicesTab();
  BuildAgendaTab();

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));

  console_.ServicesListJob = [this] {
    const ConsoleControls& c = console_.controls;
    molvera::ActionCodConvExecute(conv_, Entries(c.ListBoxCod), c.ComboBoxCod, c.ComboBoxOpCod, console_.dialogs());
  };
  console_.AgendaJob = [this] {
    const ConsoleControls& c = console_.controls;
    molvera::ActionAgConvertExecute(conv_, Entries(c.CheckListBoxAg), c.ComboBoxAg, c.cxButtonEdit2,
                                    console_.dialogs(), [] { QCoreApplication::processEvents(); });
  };

  // The import's thread speaks to the widgets only through these.
  connect(this, &TForm1::PatientStatusChanged, this, [this](const QString& status) {
    console_.controls.LabelStato = status.toStdString();
    LabelStato->setText(status);
  }, Qt::QueuedConnection);
  connect(this, &TForm1::PatientsDoneChanged, this, [this](qint64 done, qint64 total) {
    ProgressPazienti->setRange(0, static_cast<int>(std::max<qint64>(total, 1)));
    ProgressPazienti->setValue(static_cast<int>(std::min(done, std::max<qint64>(total, 1))));
  }, Qt::QueuedConnection);

  // Actions are re-evaluated when the window is idle; a short timer stands in for the idle event.
  idle_.setInterval(200);
  connect(&idle_, &QTimer::timeout, this, [this] { ActionAvviaUpdate(); });
  idle_.start();

  FormCreate();
}

TForm1::~TForm1() {
  if (importThread_) {
    RequestPatientImportStop();
    importThread_->wait();
    delete importThread_;
  }
}

QAction* TForm1::MakeAction(const QString& caption, const QString& hint, void (TForm1::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setToolTip(hint);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return action;
}

QPushButton* TForm1::ActionButton(QAction* action, bool bold) {
  auto* button = new QPushButton(action->text());
  if (bold) Bold(button);
  // An action without a hint shows none (QAction would make one of its caption).
  if (action->toolTip() != action->text()) button->setToolTip(action->toolTip());
  button->setEnabled(action->isEnabled());
  connect(button, &QPushButton::clicked, action, &QAction::trigger);
  connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
  return button;
}

void TForm1::BuildPatientTab() {
  TabPazienti = new QWidget;
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(TabPazienti);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(6, 4, 6, 0);
  v->setSpacing(2);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  ComboBoxGest = DropDownList({QStringLiteral("Q-Desk 2001"), QStringLiteral("Pravel Suite 32"),
                               QStringLiteral("Pravel Avanzato"), QStringLiteral("Pravel")},
                              content);
  ComboBoxGest->setCurrentIndex(kProfilePravel);
  cxButtonEdit2 = new ButtonEdit(content);
  grid->addWidget(new QLabel(QStringLiteral("Tipo di gestionale"), content), 0, 0);
  grid->addWidget(ComboBoxGest, 0, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("Percordo d'installazione del gestionale"), content), 1, 0);
  grid->addWidget(cxButtonEdit2, 1, 1);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  connect(ComboBoxGest, &QComboBox::activated, this, [this] { ComboBoxGestChange(); });
  connect(cxButtonEdit2, &ButtonEdit::buttonClicked, this, [this] { cxButtonEdit2PropertiesButtonClick(); });

  auto* fileRow = new QHBoxLayout;
  ButtonChooseFilePdx = ActionButton(ActionChooseFilePdx, true);
  LabelFile = Bold(new ElidedLabel(content));
  LabelFile->setText(QStringLiteral("File:"));
  fileRow->addWidget(ButtonChooseFilePdx);
  fileRow->addWidget(LabelFile, 1);
  v->addLayout(fileRow);

  auto* optionRow = new QHBoxLayout;
  CBEuro = new QCheckBox(QStringLiteral("Converti i prezzi da Lire ad Euro"), content);
  CBImg = new QCheckBox(QStringLiteral("Importa Immagini"), content);
  CBImg->setChecked(true);
  CBImg->setVisible(false);
  ComboBoxFile = DropDownList({QStringLiteral("Importa in Archivio  1"), QStringLiteral("Importa in Archivio  2")},
                              content);
  auto* checks = new QVBoxLayout;
  checks->setSpacing(2);
  checks->addWidget(CBEuro);
  checks->addWidget(CBImg);
  optionRow->addLayout(checks);
  optionRow->addStretch(1);
  optionRow->addWidget(ComboBoxFile, 0, Qt::AlignTop);
  v->addLayout(optionRow);

  LabelAttenzione = Note(QStringLiteral("Attenzione: I dati verranno aggiunti a quelli già esistenti nel file. "
                                        "Per creare il file ex novo utilizzare le funzioni presenti nel gestionale"),
                         font(), content);
  v->addWidget(LabelAttenzione);

  // While the import runs the progress bar and "Interrompi" share the row of the status line.
  auto* startRow = new QHBoxLayout;
  ButtonAvvia = ActionButton(ActionAvvia, true);
  LabelStato = new QLabel(QStringLiteral("        "), content);
  LabelStato->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ProgressPazienti = new QProgressBar(content);
  ProgressPazienti->setFormat(QStringLiteral("%v di %m"));
  ProgressPazienti->setFixedWidth(100);
  ProgressPazienti->setVisible(false);
  ButtonInterrompi = new QPushButton(QStringLiteral("Interrompi"), content);
  ButtonInterrompi->setToolTip(QStringLiteral("Interrompe l'importazione dopo il paziente in corso"));
  ButtonInterrompi->setVisible(false);
  connect(ButtonInterrompi, &QPushButton::clicked, this, [this] {
    RequestPatientImportStop();
    ButtonInterrompi->setEnabled(false);
  });
  startRow->addWidget(ButtonAvvia);
  startRow->addWidget(LabelStato, 1);
  startRow->addWidget(ProgressPazienti);
  startRow->addWidget(ButtonInterrompi);
  v->addLayout(startRow);

  LabelNB = Note(QStringLiteral("NB. Per la diversa gestione dei testi, in fatturazione vengono ripresi solo i dati "
                                "generali della fattura e non il testo. Se si ha necessità di stampare vecchie "
                                "fatture fare la stampa dal vecchio gestionale."),
                 font(), content);
  v->addWidget(LabelNB);

  GroupBoxImg = new QGroupBox(QStringLiteral("Importazioni immagini"), content);
  auto* g = new QGridLayout(GroupBoxImg);
  g->setContentsMargins(6, 0, 6, 2);
  g->setVerticalSpacing(1);
  LabelImpostazioni = Bold(new QLabel(QStringLiteral("Impostazioni attuali di Pixora Elite 32"), GroupBoxImg));
  cxButtonEdit1 = new ButtonEdit(GroupBoxImg);
  cxTextPathImg = new QLineEdit(GroupBoxImg);
  cxTextPathImg->setReadOnly(true);
  CBImgOpz1 = new QRadioButton(QStringLiteral("Lascia i file delle immagini nella posizione attuale"), GroupBoxImg);
  CBImgOpz2 = new QRadioButton(QStringLiteral("Salva nuovamente le immagini utilizzando le impostazioni di Belvix"),
                               GroupBoxImg);
  CBImgOpz2->setChecked(true);
  g->addWidget(LabelImpostazioni, 0, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Percorso d'installazione di Pixora Elite 32"), GroupBoxImg), 1, 0);
  g->addWidget(cxButtonEdit1, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Percorso di salvataggio delle immagini"), GroupBoxImg), 2, 0);
  g->addWidget(cxTextPathImg, 2, 1);
  g->addWidget(CBImgOpz1, 3, 0, 1, 2);
  g->addWidget(CBImgOpz2, 4, 0, 1, 2);
  g->setColumnStretch(1, 1);
  GroupBoxImg->setVisible(false);
  v->addWidget(GroupBoxImg);

  // Edits, lists and buttons as low as the text allows, so the tab holds the image group too.
  const int rowHeight = fontMetrics().height() + 7;
  for (QWidget* w : content->findChildren<QWidget*>())
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w))
      if (!qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w)) w->setMaximumHeight(rowHeight);

  CBForn = new QCheckBox(QStringLiteral("Importa Fornitori come pazienti"), content);
  CBForn->setVisible(false);
  v->addWidget(CBForn);
  v->addStretch(1);

  PageControl1->addTab(TabPazienti, QStringLiteral("Importazione pazienti"));
}

void TForm1::BuildServicesTab() {
  TabPrestazioni = new QWidget;
  auto* v = new QVBoxLayout(TabPrestazioni);
  v->setContentsMargins(6, 6, 6, 6);
  v->addWidget(new QLabel(QStringLiteral("Converti i file prestazioni contrassegnati con il check"), TabPrestazioni));
  v->addWidget(new QLabel(QStringLiteral("Selezionare e convertire un file per volta"), TabPrestazioni));
  ListBoxCod = CheckList(TabPrestazioni);
  v->addWidget(ListBoxCod, 1);

  auto* row = new QHBoxLayout;
  ComboBoxCod = DropDownList({QStringLiteral("File Prestazioni 1"), QStringLiteral("File Prestazioni 2"),
                              QStringLiteral("File Prestazioni 3")},
                             TabPrestazioni);
  ComboBoxOpCod = DropDownList({QStringLiteral("Sostituisci"), QStringLiteral("Aggiungi")}, TabPrestazioni);
  SpeedButton2 = new QPushButton(QStringLiteral("Aggiungi file"), TabPrestazioni);
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  ButtonCodConv = ActionButton(ActionCodConv, true);
  row->addWidget(ComboBoxCod);
  row->addWidget(ComboBoxOpCod);
  row->addWidget(SpeedButton2);
  row->addStretch(1);
  row->addWidget(ButtonCodConv);
  v->addLayout(row);

  PageControl1->addTab(TabPrestazioni, QStringLiteral("Elenco prestazioni"));
}

void TForm1::BuildAgendaTab() {
  TabAgende = new QWidget;
  auto* v = new QVBoxLayout(TabAgende);
  v->setContentsMargins(6, 6, 6, 6);
  v->addWidget(new QLabel(QStringLiteral("Converti i file prestazioni contrassegnati con il check"), TabAgende));
  v->addWidget(new QLabel(QStringLiteral("Selezionare e convertire un file per volta"), TabAgende));
  v->addWidget(new QLabel(QStringLiteral("La configurazioni degli orari va fatta da Molvera"), TabAgende));
  CheckListBoxAg = CheckList(TabAgende);
  v->addWidget(CheckListBoxAg, 1);

  auto* row = new QHBoxLayout;
  SpeedButton1 = new QPushButton(QStringLiteral("Aggiungi file"), TabAgende);
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  ComboBoxAg = DropDownList({QStringLiteral("Agenda 1"), QStringLiteral("Agenda 2"), QStringLiteral("Agenda 3")},
                            TabAgende);
  ButtonAgConvert = ActionButton(ActionAgConvert, true);
  row->addWidget(SpeedButton1);
  row->addWidget(ComboBoxAg);
  row->addStretch(1);
  row->addWidget(ButtonAgConvert);
  v->addLayout(row);

  PageControl1->addTab(TabAgende, QStringLiteral("Agende"));
}

void TForm1::Run(void (ImportConsole::*handler)()) {
  if (run_) return;
  ReadControls();
  console_.Handle([this, handler] { (console_.*handler)(); });
  console_.ActionAvviaUpdate();
  ShowControls();
}

void TForm1::FormCreate() { Run(&ImportConsole::FormCreate); }
void TForm1::ComboBoxGestChange() { Run(&ImportConsole::ComboBoxGestChange); }
void TForm1::cxButtonEdit2PropertiesButtonClick() { Run(&ImportConsole::cxButtonEdit2PropertiesButtonClick); }
void TForm1::ActionChooseFilePdxExecute() { Run(&ImportConsole::ActionChooseFilePdxExecute); }
void TForm1::ActionCodConvExecute() { Run(&ImportConsole::ActionCodConvExecute); }
void TForm1::ActionAgConvertExecute() { Run(&ImportConsole::ActionAgConvertExecute); }
void TForm1::SpeedButton1Click() { Run(&ImportConsole::SpeedButton1Click); }
void TForm1::SpeedButton2Click() { Run(&ImportConsole::SpeedButton2Click); }

void TForm1::ActionAvviaExecute() {
  if (run_) return;
  ReadControls();
  PatientImportProgress progress{
      [this](const std::string& status) { emit PatientStatusChanged(QString::fromStdString(status)); },
      [this](std::int64_t done, std::int64_t total) { emit PatientsDoneChanged(done, total); }};
  console_.Handle([&] { run_ = console_.StartPatientImport(std::move(progress)); });
  if (!run_) {
    ActionAvviaUpdate();
    ShowControls();
    return;
  }
  ShowPatientImportRunning(true);
  PatientImportRun* run = run_.get();
  importThread_ = QThread::create([run] { run->Execute(); });
  connect(importThread_, &QThread::finished, this, &TForm1::PatientImportThreadFinished);
  importThread_->start();
}

void TForm1::PatientImportThreadFinished() {
  importThread_->wait();
  importThread_->deleteLater();
  importThread_ = nullptr;
  console_.FinishPatientImport(*run_);
  run_.reset();
  ShowPatientImportRunning(false);
  ActionAvviaUpdate();
  ShowControls();
  emit PatientImportEnded();
  if (closeAfterImport_) close();
}

void TForm1::RequestPatientImportStop() {
  if (run_) run_->RequestStop();
}

void TForm1::ShowPatientImportRunning(bool running) {
  for (QWidget* w : {static_cast<QWidget*>(ComboBoxGest), static_cast<QWidget*>(cxButtonEdit2),
                     static_cast<QWidget*>(CBEuro), static_cast<QWidget*>(CBImg), static_cast<QWidget*>(ComboBoxFile),
                     static_cast<QWidget*>(GroupBoxImg)})
    w->setEnabled(!running);
  for (QAction* action : {ActionChooseFilePdx, ActionCodConv, ActionAgConvert}) action->setEnabled(!running);
  if (running) ActionAvvia->setEnabled(false);
  PageControl1->setTabEnabled(1, !running);
  PageControl1->setTabEnabled(2, !running);
  ProgressPazienti->reset();
  ProgressPazienti->setVisible(running);
  ButtonInterrompi->setEnabled(running);
  ButtonInterrompi->setVisible(running);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The import's objects belong to the window: it closes once the import has stopped.
  if (run_) {
    closeAfterImport_ = true;
    RequestPatientImportStop();
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::ActionAvviaUpdate() {
  // TableAN belongs to the import while it runs.
  if (run_) return;
  console_.ActionAvviaUpdate();
  ActionAvvia->setEnabled(console_.controls.ActionAvviaEnabled);
}

void TForm1::ReadControls() {
  ConsoleControls& c = console_.controls;
  c.PageControl1 = PageControl1->currentIndex();
  c.ComboBoxGest = ComboBoxGest->currentIndex();
  c.cxButtonEdit2 = cxButtonEdit2->text().toStdString();
  c.CBEuro = CBEuro->isChecked();
  c.CBImgChecked = CBImg->isChecked();
  c.ComboBoxFile = ComboBoxFile->currentIndex();
  c.cxButtonEdit1 = cxButtonEdit1->text().toStdString();
  c.CBImgOpz1 = CBImgOpz1->isChecked();
  c.CBImgOpz2 = CBImgOpz2->isChecked();
  c.CBFornChecked = CBForn->isChecked();
  c.ListBoxCod = ReadCheckList(ListBoxCod);
  c.ComboBoxCod = ComboBoxCod->currentIndex();
  c.ComboBoxOpCod = ComboBoxOpCod->currentIndex();
  c.CheckListBoxAg = ReadCheckList(CheckListBoxAg);
  c.ComboBoxAg = ComboBoxAg->currentIndex();
}

void TForm1::ShowControls() {
  const ConsoleControls& c = console_.controls;
  PageControl1->setCurrentIndex(c.PageControl1);
  SetIndex(ComboBoxGest, c.ComboBoxGest);
  cxButtonEdit2->setText(Q(c.cxButtonEdit2));
  LabelFile->setText(Q(c.LabelFile));
  LabelFile->setToolTip(c.LabelFile == "File:" ? QString() : Q(c.LabelFile));
  CBEuro->setChecked(c.CBEuro);
  CBImg->setChecked(c.CBImgChecked);
  CBImg->setVisible(c.CBImgVisible);
  SetIndex(ComboBoxFile, c.ComboBoxFile);
  ActionAvvia->setEnabled(c.ActionAvviaEnabled);
  LabelStato->setText(Q(c.LabelStato));
  GroupBoxImg->setVisible(c.GroupBoxImgVisible);
  cxButtonEdit1->setText(Q(c.cxButtonEdit1));
  cxTextPathImg->setText(Q(c.cxTextPathImg));
  // Radio buttons only switch each other on; set the one that is on last.
  if (c.CBImgOpz1) {
    CBImgOpz2->setChecked(c.CBImgOpz2);
    CBImgOpz1->setChecked(true);
  } else {
    CBImgOpz1->setChecked(false);
    CBImgOpz2->setChecked(c.CBImgOpz2);
  }
  CBForn->setChecked(c.CBFornChecked);
  ShowCheckList(ListBoxCod, c.ListBoxCod);
  SetIndex(ComboBoxCod, c.ComboBoxCod);
  SetIndex(ComboBoxOpCod, c.ComboBoxOpCod);
  ShowCheckList(CheckListBoxAg, c.CheckListBoxAg);
  SetIndex(ComboBoxAg, c.ComboBoxAg);
}

}  // namespace molvera
