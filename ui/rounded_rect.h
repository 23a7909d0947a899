// A rounded-rectangle shape drawn on the window's background: an outline only, two pixels wide,
// that lets the mouse through to what lies under it.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

class RoundedRect : public QWidget {
 public:
  RoundedRect(const QColor& borderColor, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor borderColor_;
};

}  // namespace ui
