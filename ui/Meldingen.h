#pragma once

#include <QWidget>
#include <string>

class QTextEdit;
class QToolButton;

// The messages window: time-stamped coloured lines from the automation, the routes, the
// auxiliary keys and the command stations, the newest at the top. GUI thread only; other
// threads reach it through the main window, which hands the line over.
class TfrmMeldingen : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmMeldingen(QWidget* parent = nullptr);

    // Level 0 white, 1 red, 2 yellow; any other level keeps the colour of the previous line.
    void AddMessage(const std::string& text, int level);
    QString Text() const;
    // The size it opens with: 740 x 160 at 96 dpi.
    QSize sizeHint() const override;

  private:
    void sbWisClick();

    QTextEdit* reMeldingen_;
    QToolButton* sbWis_;
    QColor colour_{Qt::white};
};
