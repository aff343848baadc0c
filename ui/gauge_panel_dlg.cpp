// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge_panel_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <vector>

#include "dialog_template.h"
#include "dialog_units.h"
#include "gauge_pictures.h"
#include "template_controls.h"
#include "window_placement.h"

namespace movra::ui {
namespace {

using namespace movra::dialog;

// Builds the panel's widgets from a template table and serves as a view over them, with each
// control that is read or set found by its id in one map. Clicks, function keys, the pointer over
// the run chart and requests to close are passed to the logic object, if one is set at that
// moment. File names, questions and messages go through the functions in m_options, which the
// constructor fills in where the caller left them empty, so later calls need no test. The window
// is modeless: it is hidden and shown again, not ended, and histogram and run chart data are
// handed on to the two plot widgets.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Returns an empty string on cancel. AnyFile allows a name that does not exist yet, and the
// default suffix completes a name typed without one: run1 becomes run1.csv.
QString AskSaveFileNameBox(QWidget* parent, const QString& suggested) {
  QFileDialog box(parent, QString::fromUtf8("保存 CSV"), suggested, QStringLiteral("CSV (*.csv)"));
  box.setAcceptMode(QFileDialog::AcceptSave);
  box.setFileMode(QFileDialog::AnyFile);
  box.setDefaultSuffix(QStringLiteral("csv"));
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return box.selectedFiles().front();
}

QString AskSaveReportNameBox(QWidget* parent, const QString& suggested) {
  QFileDialog box(parent, QString::fromUtf8("保存报告"), suggested, QStringLiteral("HTML (*.html)"));
  box.setAcceptMode(QFileDialog::AcceptSave);
  box.setFileMode(QFileDialog::AnyFile);
  box.setDefaultSuffix(QStringLiteral("html"));
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return box.selectedFiles().front();
}

void ShowMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

// Only Yes counts as consent. No is the default button, so pressing Enter at once refuses.
bool ConfirmBox(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace

// Both numberings run in sequence, so the distance from F1 carries over: 0x70 gives F1, 0x74 gives
// F5. A code below 0x70 would land on a key before F1, so callers must pass function keys only.
QKeySequence FunctionKey(int virtualKey) { return QKeySequence(Qt::Key_F1 + (virtualKey - 0x70)); }

GaugePanelWindow::GaugePanelWindow(Options options, QWidget* parent) : QDialog(parent), m_options(std::move(options)) {
  // Calling an empty std::function throws, so each one left unset gets a real box here.
  if (!m_options.askSaveFileName) m_options.askSaveFileName = AskSaveFileNameBox;
  if (!m_options.confirm) m_options.confirm = ConfirmBox;
  if (!m_options.askSaveReportName) m_options.askSaveReportName = AskSaveReportNameBox;
  if (!m_options.showMessage) m_options.showMessage = ShowMessageBox;
  setWindowTitle(QString::fromUtf8(kGaugePanelCaption));
  setModal(false);
  const QFont font = DialogFont();
  setFont(font);
  const DialogUnits units(font);
  std::vector<QGroupBox*> groups;
  QWidget* previous = nullptr;
  for (const ControlSpec& c : GaugePanelTemplate()) {
    const QString text = c.text ? QString::fromUtf8(c.text) : QString();
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        // Enter in an edit field presses this button. The others stay auto-default, as buttons in
        // a QDialog are, so one that has the focus takes Enter itself.
        button->setDefault(c.id == IDC_GAUGE_APPLY);
        connect(button, &QPushButton::clicked, this, [this, id = c.id] {
          if (m_gauge) m_gauge->OnPanelButton(id);
        });
        w = button;
        break;
      }
      case ControlKind::Edit:
        w = new QLineEdit(this);
        break;
      case ControlKind::GroupBox:
        // Remembered so that the frames can be lowered once all controls exist; a widget made
        // later is otherwise stacked above its earlier siblings.
        groups.push_back(new QGroupBox(text, this));
        w = groups.back();
        break;
      case ControlKind::Label: {
        auto* label = new QLabel(text, this);
        // Without this a text that looks like HTML would be rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        // The values and notes may be copied off the screen.
        if (c.id != -1) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A note of more than one line (8 units) wraps, as a static does.
        label->setWordWrap(c.h > 8);
        w = label;
        break;
      }
      case ControlKind::ListView: {
        w = m_list = new QTreeWidget(this);
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        SetListColumns(m_list, kTakenColumns, units);
        break;
      }
      case ControlKind::Picture:
        // Any picture with another id becomes the run chart, so the template may hold only one
        // besides the histogram.
        if (c.id == IDC_GAUGE_HISTOGRAM) {
          w = m_histogram = new HistogramPlot(this);
        } else {
          w = m_runChart = new RunChartPlot(this);
          m_runChart->onPointer = [this](std::optional<double> x) {
            if (m_gauge) m_gauge->OnRunChartPointer(x);
          };
        }
        // Keeps Tab and clicks from moving the keyboard focus to a plot.
        w->setFocusPolicy(Qt::NoFocus);
        break;
      case ControlKind::ComboBox:
      case ControlKind::Chart:
      case ControlKind::ProgressBar:
      case ControlKind::CheckBox:
      case ControlKind::Bitmap:
      case ControlKind::Icon:
        continue;  // none in this template
    }
    AddTemplateControl(w, c, units.rect(c.x, c.y, c.w, c.h), m_controls, previous);
  }
  for (QGroupBox* group : groups) group->lower();  // frames behind the controls they surround
  setFixedSize(units.x(kGaugePanelWidth), units.y(kGaugePanelHeight));

  // Wherever the focus is in the panel.
  for (int key : GaugeDialog::PanelKeys()) {
    // The lambda keeps the virtual-key code, so the logic gets back the number it listed and not
    // Qt's key.
    auto* shortcut = new QShortcut(FunctionKey(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, key] {
      if (m_gauge) m_gauge->OnPanelKey(key);
    });
  }
}

QWidget* GaugePanelWindow::control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

void GaugePanelWindow::Show() {
  // Placed once only, so a panel the user has moved is not pulled back at the next Show. Without a
  // parent the position is left to the window system.
  if (!m_placed && parentWidget()) {
    // Beside the main window, on its right, as long as the screen has room.
    move(PlaceNextToParent(*this, dialog::NextToOwner::Right));
    m_placed = true;
  }
  show();
  // show() does nothing for a window already visible; these two bring an open panel to the front.
  raise();
  activateWindow();
}

void GaugePanelWindow::Hide() { hide(); }

// Does not call QDialog::reject, so the logic decides what closing means; with no logic set the
// panel just hides.
void GaugePanelWindow::reject() {
  if (m_gauge) m_gauge->OnPanelClose();
  else hide();
}

// The event is refused so that Qt does not close the window itself; the close box then takes the
// same path as Esc.
void GaugePanelWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

std::string GaugePanelWindow::GetText(int id) {
  QWidget* w = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text().toStdString();
  return {};
}

void GaugePanelWindow::SetText(int id, std::string_view text) {
  QWidget* w = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(Q(text));
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Q(text));
  else if (auto* button = qobject_cast<QPushButton*>(w)) button->setText(Q(text));
}

void GaugePanelWindow::EnableControls(std::span<const int> ids, bool enabled) {
  for (int id : ids)
    if (QWidget* w = control(id)) w->setEnabled(enabled);
}

void GaugePanelWindow::AddRow(int id, std::span<const std::string> cells) {
  auto* list = qobject_cast<QTreeWidget*>(control(id));
  if (!list) return;
  QStringList texts;
  for (const std::string& cell : cells) texts << Q(cell);
  auto* row = new QTreeWidgetItem(list, texts);
  list->scrollToItem(row);
}

void GaugePanelWindow::ClearRows(int id) {
  if (auto* list = qobject_cast<QTreeWidget*>(control(id))) list->clear();
}

std::optional<std::string> GaugePanelWindow::AskSaveFileName(std::string_view suggested) {
  const QString path = m_options.askSaveFileName(this, Q(suggested));
  // An empty path is how the box reports a cancel; callers see it as nullopt.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

bool GaugePanelWindow::CopyText(std::string_view text) {
  QApplication::clipboard()->setText(Q(text));
  // Qt's setText reports no failure, so there is none to pass on.
  return true;
}

bool GaugePanelWindow::Confirm(std::string_view text) { return m_options.confirm(this, Q(text)); }

void GaugePanelWindow::ShowHistogram(const gauge::HistogramPicture& picture) {
  // The pointer stays null if the template has no such picture.
  if (m_histogram) m_histogram->Show(picture);
}

void GaugePanelWindow::ShowRunChart(const gauge::RunChartPicture& chart) {
  if (m_runChart) m_runChart->Show(chart);
}

std::optional<std::string> GaugePanelWindow::AskSaveReportName(std::string_view suggested) {
  const QString path = m_options.askSaveReportName(this, Q(suggested));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}
void GaugePanelWindow::ShowMessage(std::string_view text) { m_options.showMessage(this, Q(text)); }

}  // namespace movra::ui
