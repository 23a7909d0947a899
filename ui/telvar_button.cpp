#include "ui/telvar_button.h"

#include <QEnterEvent>
#include <QPalette>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace ui {

TelvarButton::TelvarButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  ShowForeColor(foreColor_);
  connect(this, &QPushButton::clicked, this, &TelvarButton::Press);
}

void TelvarButton::SetForeColor(const QColor& color) {
  foreColor_ = color;
  if (!hovered_) ShowForeColor(color);
}

void TelvarButton::SetHoverForeColor(const QColor& color) {
  hoverForeColor_ = color;
  if (hovered_) ShowForeColor(color);
}

void TelvarButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  ShowForeColor(hoverForeColor_);
  QPushButton::enterEvent(event);
}

void TelvarButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  ShowForeColor(foreColor_);
  QPushButton::leaveEvent(event);
}

void TelvarButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
    flags |= Qt::TextHideMnemonic;
  }
  const QRect textArea = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.drawItemText(textArea, flags, option.palette, isEnabled(), text(), QPalette::ButtonText);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void TelvarButton::ShowForeColor(const QColor& color) {
  // Only the active and inactive groups: a disabled button keeps the style's grey text.
  QPalette colors = palette();
  colors.setColor(QPalette::Active, QPalette::ButtonText, color);
  colors.setColor(QPalette::Inactive, QPalette::ButtonText, color);
  setPalette(colors);
}

}  // namespace ui
