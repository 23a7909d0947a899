// The maker's command button of the window (TelvarButton.btnTelvar): a push button with a
// caption, a text colour, another text colour while the mouse is over it, a font and an enabled
// flag, raising one press event.
#pragma once

#include <QColor>
#include <QPushButton>

namespace ui {

class TelvarButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TelvarButton(const QString& caption, QWidget* parent = nullptr);

  void SetForeColor(const QColor& color);
  void SetHoverForeColor(const QColor& color);

 signals:
  // The button was pressed: by the mouse, the space bar or its access key.
  void Press();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowForeColor(const QColor& color);

  QColor foreColor_{Qt::blue};
  QColor hoverForeColor_{Qt::red};
  bool hovered_ = false;
};

}  // namespace ui
