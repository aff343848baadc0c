// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialog_template.h"
#include "dialog_units.h"
#include "template_controls.h"
#include "window_placement.h"

namespace movra::ui {
namespace {

using namespace movra::dialog;

// The length goes along with the pointer, because a string_view need not end in a null byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Font and units come first, since every rectangle and the panel's size are computed from them.
// The loop then makes one widget per template entry, and AddTemplateControl gets the same map and
// the previous control on each pass. The logic is not there yet: m_publish stays null until
// SetDialog.
PublishWindow::PublishWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kPublishPanelCaption));
  setModal(false);
  const QFont font = DialogFont();
  setFont(font);
  const DialogUnits units(font);
  QWidget* previous = nullptr;
  for (const ControlSpec& c : PublishPanelTemplate()) {
    const QString text = c.text ? QString::fromUtf8(c.text) : QString();
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        // Apply is the panel's default: Enter in a field applies.
        button->setDefault(c.id == IDC_PUBLISH_APPLY);
        // Each push button of the template applies, whatever its ID. m_publish is read at the
        // click, so a click before SetDialog, or after SetDialog(nullptr), does nothing.
        connect(button, &QPushButton::clicked, this, [this] {
          if (m_publish) m_publish->Apply();
        });
        w = button;
        break;
      }
      case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        // Typed, never shown, never copied off the field.
        if (c.id == IDC_PUBLISH_PASSWORD) edit->setEchoMode(QLineEdit::Password);
        w = edit;
        break;
      }
      case ControlKind::CheckBox:
        w = new QCheckBox(text, this);
        break;
      case ControlKind::Label: {
        auto* label = new QLabel(text, this);
        // Plain text, so that angle brackets in a text set later show as they are and are not
        // taken for markup.
        label->setTextFormat(Qt::PlainText);
        // Eight dialog units are the height of one text line: a label of 8 stays on one line, one
        // of 16 wraps.
        label->setWordWrap(c.h > 8);
        if (c.id != -1) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        w = label;
        break;
      }
      case ControlKind::ComboBox:
      case ControlKind::GroupBox:
      case ControlKind::Chart:
      case ControlKind::Bitmap:
      case ControlKind::Icon:
      case ControlKind::ListView:
      case ControlKind::ProgressBar:
      case ControlKind::Picture:
        // This skips the placement below as well, so w is never null there.
        continue;  // none in this template
    }
    AddTemplateControl(w, c, units.rect(c.x, c.y, c.w, c.h), m_controls, previous);
  }
  setFixedSize(units.x(kPublishPanelWidth), units.y(kPublishPanelHeight));
}

// Only the first opening computes a position; later ones leave the panel where it is. On a panel
// already open it just brings the window to the front and puts the focus in the URL field.
void PublishWindow::Open() {
  if (!m_placed && parentWidget()) {
    // Below the main window, as long as the screen has room.
    move(PlaceNextToParent(*this, dialog::NextToOwner::Below));
    m_placed = true;
  }
  show();
  raise();
  activateWindow();
  if (QWidget* url = control(IDC_PUBLISH_URL)) url->setFocus();
}

QWidget* PublishWindow::control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// An unknown ID, or a control that is neither edit nor label, gives an empty text: qobject_cast
// passes a null widget through as null.
std::string PublishWindow::GetText(int id) {
  QWidget* w = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  return {};
}

void PublishWindow::SetText(int id, std::string_view text) {
  QWidget* w = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(Q(text));
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Q(text));
}

// An unknown ID reads as unchecked, the same as a box without its tick.
bool PublishWindow::GetCheck(int id) {
  auto* box = qobject_cast<QCheckBox*>(control(id));
  return box && box->isChecked();
}

void PublishWindow::SetCheck(int id, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(control(id))) box->setChecked(checked);
}

}  // namespace movra::ui
