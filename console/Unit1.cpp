/*
 * Builds the fixed-size three-tab window in code and routes each user action to ImportConsole
 * through Run: ReadControls copies the widgets into console_.controls, the console's handler runs,
 * and ShowControls copies the controls back. The patient import starts a QThread through a
 * callback the console calls. While it runs, Run and ActionAvviaUpdate return at once, progress
 * comes through the queued PatientStatusChanged and PatientsDoneChanged signals, and the thread's
 * finished signal restores the controls. A close during an import only asks it to stop, and the
 * window closes once the thread has ended. Other long console jobs go through RunInBackground,
 * which runs them on a thread while a nested event loop keeps the window painting.
 */
#include "console/Unit1.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "console/QtDialogs.h"
#include "convert/Agenda.h"
#include "convert/ServicesList.h"

namespace molvera {
namespace {

// fromStdString reads the console's std::string values as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Returns the same widget, so it can wrap a constructor call, as in Bold(new QLabel(...)).
template <typename W>
W* Bold(W* widget) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
  return widget;
}

// The frame is fixed at 467 x 362: margins and spacings are kept small so that every row of
// the patient tab, the image group and the import's progress fit it at a readable size.
constexpr int kTabMargin = 6;
constexpr int kGroupMargin = 6;
constexpr int kRowSpacing = 2;
constexpr int kColumnSpacing = 6;
// The smallest type the window uses.
constexpr qreal kMinimumPointSize = 9;

// The two long notes of the patient tab, wrapped over as many lines as they need.
QLabel* Note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// A button with room around its caption (bold captions would otherwise touch its edges).
QPushButton* Roomy(QPushButton* button) {
  // The padding is one average character of the button's own font, which may be bold, on each
  // side. For example, a 60-pixel caption with 7-pixel characters gives a minimum width of 74.
  const int padding = button->fontMetrics().averageCharWidth();
  button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * padding);
  return button;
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

// Takes each row's caption and whether it is checked, in list order. A partially checked row
// counts as unchecked.
std::vector<CheckListEntry> ReadCheckList(const QListWidget* list) {
  std::vector<CheckListEntry> entries;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    entries.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
  }
  return entries;
}

// Rebuilds the items only when the captions differ from the entries in count or order, so an
// unchanged list keeps its rows and the current row. Check states are then set on every row.
void ShowCheckList(QListWidget* list, const std::vector<CheckListEntry>& entries) {
  bool sameTexts = list->count() == static_cast<int>(entries.size());
  // The loop condition ends the comparison at the first differing caption, and it never starts
  // when the counts already differ.
  for (int i = 0; sameTexts && i < list->count(); ++i) sameTexts = list->item(i)->text() == Q(entries[i].text);
  if (!sameTexts) {
    list->clear();
    for (const CheckListEntry& entry : entries) {
      auto* item = new QListWidgetItem(Q(entry.text), list);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
  }
  // After a rebuild, or when the captions matched, the list has exactly entries.size() rows, so
  // entries[i] stays in range.
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(entries[i].checked ? Qt::Checked : Qt::Unchecked);
}


// Blocks the combo's signals while an index from console_.controls is shown, so showing a value
// emits no change signal into the window.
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
  QFont dialogFont = font();
  // Raises only a known size below 9 points. A font sized in pixels reports a pointSizeF of -1 and
  // is left alone.
  if (dialogFont.pointSizeF() > 0 && dialogFont.pointSizeF() < kMinimumPointSize) {
    dialogFont.setPointSizeF(kMinimumPointSize);
    setFont(dialogFont);
  }

  // The actions come before the tabs, because ActionButton copies each action's caption, hint and
  // enabled state into the buttons that the Build functions create.
  ActionChooseFilePdx = MakeAction(QStringLiteral("File da convertire"),
                                   QStringLiteral("Apri il file del gestionale da convertire"),
                                   &TForm1::ActionChooseFilePdxExecute);
  ActionAvvia = MakeAction(QStringLiteral("Avvia l'importazione"), QStringLiteral("Avvia l'importazione dati"),
                           &TForm1::ActionAvviaExecute);
  ActionCodConv = MakeAction(QStringLiteral("Avvia l'importazione"), QStringLiteral("Avvia la conversione dei file"),
                             &TForm1::ActionCodConvExecute);
  // With an empty hint, QAction reports its caption as its tool tip. ActionButton recognises this
  // and gives the button no tool tip.
  ActionAgConvert = MakeAction(QStringLiteral("Avvia l'importazione"), QString(), &TForm1::ActionAgConvertExecute);
  // ActionAvvia starts off. ActionAvviaUpdate, run by FormCreate through Run and then every 200
  // ms, decides when it comes on.
  ActionAvvia->setEnabled(false);

  PageControl1 = new QTabWidget(this);
  PageControl1->setDocumentMode(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(PageControl1);
  // The tabs are added in this order, so indices 0, 1 and 2 match the setTabEnabled calls in
  // ShowPatientImportRunning and the PageControl1 index kept in the console.
  BuildPatientTab();
  BuildServicesTab();
  BuildAgendaTab();

  // Centres the frame on the primary screen's usable area. With no screen, the window stays where
  // the system puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));

  // Lets the console's own long loops keep the window responsive by processing pending events.
  console_.ProcessMessages = [] { QCoreApplication::processEvents(); };

  // The import's thread speaks to the widgets only through these.
  connect(this, &TForm1::PatientStatusChanged, this, [this](const QString& status) {
    // The status is also kept in console_.controls, so a later ShowControls shows this text and
    // not an older one.
    console_.controls.LabelStato = status.toStdString();
    LabelStato->setText(status);
  }, Qt::QueuedConnection);
  connect(this, &TForm1::PatientsDoneChanged, this, [this](qint64 done, qint64 total) {
    // The maximum is at least 1, because a 0..0 range would turn the bar into a busy indicator,
    // and done is clamped to that maximum. For example, done 3 with total 0 gives range 0..1 and
    // value 1.
    ProgressPazienti->setRange(0, static_cast<int>(std::max<qint64>(total, 1)));
    ProgressPazienti->setValue(static_cast<int>(std::min(done, std::max<qint64>(total, 1))));
    // The format is rebuilt on every update, so the time left uses the time elapsed since
    // ShowPatientImportRunning started importClock_.
    ProgressPazienti->setFormat(ProgressText(done, total, importClock_.elapsed() / 1000.0));
  }, Qt::QueuedConnection);

  // A job of the console's runs on a thread of its own while the window keeps painting, its
  // controls off until it is done.
  console_.RunInBackground = [this](const std::function<void()>& job) {
    // Disabling the whole window keeps the user from starting another handler while the nested
    // loop below still paints and delivers events.
    setEnabled(false);
    QEventLoop loop;
    QThread* thread = QThread::create(job);
    // The connection is queued, so quit is posted to this thread's event queue. If the job ends
    // before exec starts, the posted quit waits and ends the loop as soon as it runs.
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // finished is emitted before the thread has fully returned, so it must be waited on before it
    // is deleted.
    thread->wait();
    delete thread;
    setEnabled(true);
  };

  // Actions are re-evaluated when the window is idle; a short timer stands in for the idle event.
  idle_.setInterval(200);
  // ActionAvviaUpdate returns at once during an import, so the timer only re-evaluates Avvia
  // between imports.
  connect(&idle_, &QTimer::timeout, this, [this] { ActionAvviaUpdate(); });
  idle_.start();

  // FormCreate goes through Run, so the console's starting controls are shown once every widget
  // exists.
  FormCreate();
}

// A running import is asked to stop, then waited for. A QThread must not be destroyed while it
// runs, and the run works on objects that belong to console_.
TForm1::~TForm1() {
  if (importThread_) {
    RequestPatientImportStop();
    importThread_->wait();
    delete importThread_;
  }
}

// Binds a member-function pointer, so triggering the action calls its TForm1 handler. The hint
// becomes the action's tool tip.
QAction* TForm1::MakeAction(const QString& caption, const QString& hint, void (TForm1::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setToolTip(hint);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return action;
}

QPushButton* TForm1::ActionButton(QAction* action, bool bold) {
  auto* button = new QPushButton(action->text(), this);
  if (bold) Bold(button);
  Roomy(button);
  // An action without a hint shows none (QAction would make one of its caption).
  if (action->toolTip() != action->text()) button->setToolTip(action->toolTip());
  button->setEnabled(action->isEnabled());
  connect(button, &QPushButton::clicked, action, &QAction::trigger);
  // The button follows the action's enabled state, so any setEnabled on ActionAvvia also switches
  // ButtonAvvia.
  connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
  return button;
}

void TForm1::BuildPatientTab() {
  TabPazienti = new QWidget(PageControl1);
  auto* v = new QVBoxLayout(TabPazienti);
  // The top margin is 2 less than the sides and the bottom margin is only 2, leaving more of the
  // fixed height to the rows.
  v->setContentsMargins(kTabMargin, kTabMargin - 2, kTabMargin, 2);
  v->setSpacing(kRowSpacing);

  // One grid for the rows of the source, so the labels and the controls line up in two columns.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(kColumnSpacing);
  grid->setVerticalSpacing(kRowSpacing);
  grid->setColumnStretch(1, 1);
  QStringList profiles;
  for (const SourceSystemProfile& profile : SourceSystemProfiles()) profiles << QString::fromUtf8(profile.caption);
  ComboBoxGest = DropDownList(profiles, TabPazienti);
  // Preselects the profile at index kPravel. FormCreate's ShowControls then sets whatever index
  // the console holds.
  ComboBoxGest->setCurrentIndex(kPravel);
  cxButtonEdit2 = new ButtonEdit(TabPazienti);
  grid->addWidget(new QLabel(QStringLiteral("Tipo di gestionale"), TabPazienti), 0, 0);
  grid->addWidget(ComboBoxGest, 0, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("Percordo d'installazione del gestionale"), TabPazienti), 1, 0);
  grid->addWidget(cxButtonEdit2, 1, 1);
  // activated fires only on a user choice, so SetIndex in ShowControls never re-runs
  // ComboBoxGestChange.
  connect(ComboBoxGest, &QComboBox::activated, this, [this] { ComboBoxGestChange(); });
  connect(cxButtonEdit2, &ButtonEdit::buttonClicked, this, [this] { cxButtonEdit2PropertiesButtonClick(); });
  // editingFinished also fires on Return or on focus loss without any edit. isModified keeps only
  // real typing, and clearing it afterwards makes each edit run cxButtonEdit2Typed once.
  connect(cxButtonEdit2->edit(), &QLineEdit::editingFinished, this, [this] {
    if (cxButtonEdit2->edit()->isModified()) Run(&ImportConsole::cxButtonEdit2Typed);
    cxButtonEdit2->edit()->setModified(false);
  });

  ButtonChooseFilePdx = ActionButton(ActionChooseFilePdx, true);
  LabelFile = Bold(new ElidedLabel(TabPazienti));
  LabelFile->setText(QStringLiteral("File:"));
  grid->addWidget(ButtonChooseFilePdx, 2, 0, Qt::AlignLeft);
  grid->addWidget(LabelFile, 2, 1);

  CBEuro = new QCheckBox(QStringLiteral("Converti i prezzi da Lire ad Euro"), TabPazienti);
  CBImg = new QCheckBox(QStringLiteral("Importa Immagini"), TabPazienti);
  CBImg->setChecked(true);
  // CBImg starts checked but hidden. ShowControls shows it when the console sets CBImgVisible.
  CBImg->setVisible(false);
  grid->addWidget(CBEuro, 3, 0);
  grid->addWidget(CBImg, 3, 1);
  v->addLayout(grid);

  // The archive and the start button in one column, and beside them what importing means.
  auto* start = new QGridLayout;
  start->setHorizontalSpacing(kColumnSpacing);
  start->setVerticalSpacing(kRowSpacing);
  start->setColumnStretch(1, 1);
  ComboBoxFile = DropDownList({QStringLiteral("Importa in Archivio  1"), QStringLiteral("Importa in Archivio  2")},
                              TabPazienti);
  LabelAttenzione = Note(QStringLiteral("Attenzione: I dati verranno aggiunti a quelli già esistenti nel file. "
                                        "Per creare il file ex novo utilizzare le funzioni presenti nel gestionale"),
                         TabPazienti);
  ButtonAvvia = ActionButton(ActionAvvia, true);
  start->addWidget(ComboBoxFile, 0, 0);
  // The warning spans both rows of column 1, beside the archive choice and the start button.
  start->addWidget(LabelAttenzione, 0, 1, 2, 1, Qt::AlignTop);
  start->addWidget(ButtonAvvia, 1, 0);
  v->addLayout(start);

  // While the import runs: the patient on a line of its own, then the progress with "Interrompi".
  LabelStato = new ElidedLabel(TabPazienti, Qt::ElideRight);
  // The label holds placeholder text and stays hidden until an import starts.
  LabelStato->setText(QStringLiteral("        "));
  LabelStato->setVisible(false);
  v->addWidget(LabelStato);
  auto* progressRow = new QHBoxLayout;
  progressRow->setSpacing(kColumnSpacing);
  ProgressPazienti = new QProgressBar(TabPazienti);
  ProgressPazienti->setFormat(QStringLiteral("%v di %m (%p%)"));
  ProgressPazienti->setVisible(false);
  ButtonInterrompi = Roomy(new QPushButton(QStringLiteral("Interrompi"), TabPazienti));
  ButtonInterrompi->setToolTip(QStringLiteral("Interrompe l'importazione dopo il paziente in corso"));
  ButtonInterrompi->setVisible(false);
  // Asks the console to stop after the current patient and disables the button, so the request is
  // made only once. ShowPatientImportRunning(true) enables it again for the next import.
  connect(ButtonInterrompi, &QPushButton::clicked, this, [this] {
    RequestPatientImportStop();
    ButtonInterrompi->setEnabled(false);
  });
  progressRow->addWidget(ProgressPazienti, 1);
  progressRow->addWidget(ButtonInterrompi);
  v->addLayout(progressRow);

  LabelNB = Note(QStringLiteral("NB. Per la diversa gestione dei testi, in fatturazione vengono ripresi solo i dati "
                                "generali della fattura e non il testo. Se si ha necessità di stampare vecchie "
                                "fatture fare la stampa dal vecchio gestionale."),
                 TabPazienti);
  v->addWidget(LabelNB);

  GroupBoxImg = new QGroupBox(QStringLiteral("Importazioni immagini"), TabPazienti);
  auto* g = new QGridLayout(GroupBoxImg);
  g->setContentsMargins(kGroupMargin, kRowSpacing, kGroupMargin, kGroupMargin);
  g->setHorizontalSpacing(kColumnSpacing);
  g->setVerticalSpacing(kRowSpacing);
  LabelImpostazioni = Bold(new QLabel(QStringLiteral("Impostazioni attuali di Pixora Elite 32"), GroupBoxImg));
  cxButtonEdit1 = new ButtonEdit(GroupBoxImg);
  cxTextPathImg = new QLineEdit(GroupBoxImg);
  cxTextPathImg->setReadOnly(true);
  // Read-only, and it looks it: the window's own background instead of an edit's.
  QPalette readOnly = cxTextPathImg->palette();
  readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
  cxTextPathImg->setPalette(readOnly);
  cxTextPathImg->setFocusPolicy(Qt::ClickFocus);
  CBImgOpz1 = new QRadioButton(QStringLiteral("Lascia i file delle immagini nella posizione attuale"), GroupBoxImg);
  CBImgOpz2 = new QRadioButton(QStringLiteral("Salva nuovamente le immagini utilizzando le impostazioni di Belvix"),
                               GroupBoxImg);
  CBImgOpz2->setChecked(true);
  // The bold line heads the two folders of the imaging program, set in under it; the choice of
  // where the pictures go follows at the group's own margin.
  const int indent = 2 * fontMetrics().averageCharWidth();
  g->setColumnMinimumWidth(0, indent - kColumnSpacing);
  g->addWidget(LabelImpostazioni, 0, 0, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Percorso d'installazione di Pixora Elite 32"), GroupBoxImg), 1, 1);
  g->addWidget(cxButtonEdit1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Percorso di salvataggio delle immagini"), GroupBoxImg), 2, 1);
  g->addWidget(cxTextPathImg, 2, 2);
  g->addWidget(CBImgOpz1, 3, 0, 1, 3);
  g->addWidget(CBImgOpz2, 4, 0, 1, 3);
  g->setColumnStretch(2, 1);
  // The group stays hidden until the console sets GroupBoxImgVisible.
  GroupBoxImg->setVisible(false);
  v->addWidget(GroupBoxImg);

  CBForn = new QCheckBox(QStringLiteral("Importa Fornitori come pazienti"), TabPazienti);
  CBForn->setVisible(false);
  v->addWidget(CBForn);
  // The stretch keeps the rows packed at the top when some of them are hidden.
  v->addStretch(1);

  PageControl1->addTab(TabPazienti, QStringLiteral("Importazione pazienti"));
}

void TForm1::BuildServicesTab() {
  TabPrestazioni = new QWidget(PageControl1);
  auto* v = new QVBoxLayout(TabPrestazioni);
  v->setContentsMargins(kTabMargin, kTabMargin, kTabMargin, kTabMargin);
  v->addWidget(new QLabel(QStringLiteral("Converti i file prestazioni contrassegnati con il check"), TabPrestazioni));
  v->addWidget(new QLabel(QStringLiteral("Selezionare e convertire un file per volta"), TabPrestazioni));
  ListBoxCod = CheckList(TabPrestazioni);
  v->addWidget(ListBoxCod, 1);

  // The choices and "Aggiungi file" under the list, the start button alone below them: one row
  // would not hold them at a readable size.
  auto* row = new QHBoxLayout;
  ComboBoxCod = DropDownList({QStringLiteral("File Prestazioni 1"), QStringLiteral("File Prestazioni 2"),
                              QStringLiteral("File Prestazioni 3")},
                             TabPrestazioni);
  ComboBoxOpCod = DropDownList({QStringLiteral("Sostituisci"), QStringLiteral("Aggiungi")}, TabPrestazioni);
  SpeedButton2 = Roomy(new QPushButton(QStringLiteral("Aggiungi file"), TabPrestazioni));
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  ButtonCodConv = ActionButton(ActionCodConv, true);
  row->addWidget(ComboBoxCod);
  row->addWidget(ComboBoxOpCod);
  row->addStretch(1);
  row->addWidget(SpeedButton2);
  v->addLayout(row);
  v->addWidget(ButtonCodConv, 0, Qt::AlignRight);

  PageControl1->addTab(TabPrestazioni, QStringLiteral("Elenco prestazioni"));
}

void TForm1::BuildAgendaTab() {
  TabAgende = new QWidget(PageControl1);
  auto* v = new QVBoxLayout(TabAgende);
  v->setContentsMargins(kTabMargin, kTabMargin, kTabMargin, kTabMargin);
  v->addWidget(new QLabel(QStringLiteral("Converti i file prestazioni contrassegnati con il check"), TabAgende));
  v->addWidget(new QLabel(QStringLiteral("Selezionare e convertire un file per volta"), TabAgende));
  v->addWidget(new QLabel(QStringLiteral("La configurazioni degli orari va fatta da Molvera"), TabAgende));
  CheckListBoxAg = CheckList(TabAgende);
  v->addWidget(CheckListBoxAg, 1);

  auto* row = new QHBoxLayout;
  SpeedButton1 = Roomy(new QPushButton(QStringLiteral("Aggiungi file"), TabAgende));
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

// %v, %m and %p are left for QProgressBar to fill. The time left is the elapsed time per patient
// times the patients still to do: 30 s for 10 of 40 patients gives 3 s × 30 = 90 s. Nothing is
// added at zero, at the end, or before a full second has passed.
QString ProgressText(qint64 done, qint64 total, double seconds) {
  QString text = QStringLiteral("%v di %m (%p%)");
  // The time left once there is a pace to go by.
  if (done > 0 && done < total && seconds >= 1)
    text += QStringLiteral(", mancano ") +
            QString::fromStdString(DurationText(seconds / static_cast<double>(done) * static_cast<double>(total - done)));
  return text;
}

// Does nothing during a patient import, because the console's objects then belong to the import's
// thread. Handle runs the console's member handler and puts its errors in the error box. The
// console's ActionAvviaUpdate runs next, so ShowControls shows an Avvia state that takes the
// handler's changes into account.
void TForm1::Run(void (ImportConsole::*handler)()) {
  if (PatientImportRunning()) return;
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
  if (PatientImportRunning()) return;
  ReadControls();
  // Both callbacks run on the import's thread and only emit signals. The queued connections in the
  // constructor carry the values to the window's thread.
  PatientImportProgress progress{
      [this](const std::string& status) { emit PatientStatusChanged(QString::fromStdString(status)); },
      [this](std::int64_t done, std::int64_t total) { emit PatientsDoneChanged(done, total); }};
  // Capturing by reference works because Handle runs this lambda before ActionAvviaExecute
  // returns.
  console_.Handle([&] {
    // Only when the console calls this starter does the run execute on a new QThread. Otherwise no
    // thread starts, and the check after Handle restores the controls.
    console_.ActionAvviaExecute(std::move(progress), [this](PatientImportRun& run, std::function<void()> finished) {
      ShowPatientImportRunning(true);
      // run is captured by reference, so the object the console passes must live until the thread
      // ends.
      importThread_ = QThread::create([&run] { run.Execute(); });
      connect(importThread_, &QThread::finished, this, [this, finished = std::move(finished)] {
        // finished has already been emitted, so wait returns soon. deleteLater is used because
        // this slot is running from the thread object's own signal.
        importThread_->wait();
        importThread_->deleteLater();
        importThread_ = nullptr;
        // The console's callback runs first. The window then restores its controls and, if a close
        // was put off, closes.
        finished();
        PatientImportThreadFinished();
      });
      importThread_->start();
    });
  });
  // Nothing started, whether for lack of confirmation or for an error, so the window refreshes as
  // Run does. When an import did start, PatientImportThreadFinished restores the controls.
  if (!PatientImportRunning()) {
    ActionAvviaUpdate();
    ShowControls();
  }
}

void TForm1::PatientImportThreadFinished() {
  ShowPatientImportRunning(false);
  ActionAvviaUpdate();
  ShowControls();
  emit PatientImportEnded();
  // Completes a close that closeEvent put off while the import ran.
  if (closeAfterImport_) close();
}

void TForm1::RequestPatientImportStop() { console_.RequestPatientImportStop(); }

void TForm1::ShowPatientImportRunning(bool running) {
  for (QWidget* w : {static_cast<QWidget*>(ComboBoxGest), static_cast<QWidget*>(cxButtonEdit2),
                     static_cast<QWidget*>(CBEuro), static_cast<QWidget*>(CBImg), static_cast<QWidget*>(ComboBoxFile),
                     static_cast<QWidget*>(GroupBoxImg)})
    w->setEnabled(!running);
  for (QAction* action : {ActionChooseFilePdx, ActionCodConv, ActionAgConvert}) action->setEnabled(!running);
  // Avvia is only switched off here. When the import ends, ActionAvviaUpdate decides whether it
  // comes back on.
  if (running) ActionAvvia->setEnabled(false);
  // Indices 1 and 2 are the services and agenda tabs, in the order the constructor adds them.
  PageControl1->setTabEnabled(1, !running);
  PageControl1->setTabEnabled(2, !running);
  // The note is for before the import: its lines go to the patient and the progress meanwhile.
  LabelNB->setVisible(!running);
  LabelStato->setVisible(running);
  // reset and the plain format clear the previous import's counts and time left.
  ProgressPazienti->reset();
  ProgressPazienti->setFormat(QStringLiteral("%v di %m (%p%)"));
  // The clock starts with the import, so the time left in ProgressText counts from here.
  if (running) importClock_.start();
  ProgressPazienti->setVisible(running);
  ButtonInterrompi->setEnabled(running);
  ButtonInterrompi->setVisible(running);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The import's objects belong to the window: it closes once the import has stopped.
  if (PatientImportRunning()) {
    closeAfterImport_ = true;
    RequestPatientImportStop();
    // The button is disabled as after a click on Interrompi, because the stop has already been
    // requested.
    ButtonInterrompi->setEnabled(false);
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::ActionAvviaUpdate() {
  // TableAN belongs to the import while it runs.
  if (PatientImportRunning()) return;
  // The console decides from console_.controls as ReadControls last wrote them, not from the
  // widgets' current state.
  console_.ActionAvviaUpdate();
  ActionAvvia->setEnabled(console_.controls.ActionAvviaEnabled);
}

// Reads only the user's inputs. LabelFile, the visibility flags and ActionAvviaEnabled flow only
// from the console to the window, in ShowControls.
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
  // Switches tabs too if a handler changed PageControl1.
  PageControl1->setCurrentIndex(c.PageControl1);
  SetIndex(ComboBoxGest, c.ComboBoxGest);
  cxButtonEdit2->setText(Q(c.cxButtonEdit2));
  LabelFile->setText(Q(c.LabelFile));
  // No tool tip while the label shows only "File:". Otherwise the tool tip holds the full path,
  // which the elided label may cut short.
  LabelFile->setToolTip(c.LabelFile == "File:" ? QString() : Q(c.LabelFile));
  CBEuro->setChecked(c.CBEuro);
  CBImg->setChecked(c.CBImgChecked);
  CBImg->setVisible(c.CBImgVisible);
  SetIndex(ComboBoxFile, c.ComboBoxFile);
  // Only the action is set here; ButtonAvvia follows through the changed connection made in
  // ActionButton.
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
  // When the captions are unchanged, ShowCheckList keeps the existing rows, so the current row
  // survives each handler.
  ShowCheckList(ListBoxCod, c.ListBoxCod);
  SetIndex(ComboBoxCod, c.ComboBoxCod);
  SetIndex(ComboBoxOpCod, c.ComboBoxOpCod);
  ShowCheckList(CheckListBoxAg, c.CheckListBoxAg);
  SetIndex(ComboBoxAg, c.ComboBoxAg);
}

}  // namespace molvera
