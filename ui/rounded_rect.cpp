#include "ui/rounded_rect.h"

#include <QPainter>

#include <algorithm>

namespace ui {

RoundedRect::RoundedRect(const QColor& borderColor, QWidget* parent)
    : QWidget(parent), borderColor_(borderColor) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void RoundedRect::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  constexpr int kBorder = 2;
  painter.setPen(QPen(borderColor_, kBorder));
  painter.setBrush(Qt::NoBrush);
  const QRectF outline =
      QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
  const qreal radius = std::min(outline.width(), outline.height()) / 8.0;
  painter.drawRoundedRect(outline, radius, radius);
}

}  // namespace ui
