#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QListWidget;
class QPushButton;
class SoundList;
class SoundPlayback;

// The sound window "Geräusche": the layout's sound list, to add, delete and try sounds. It
// shows the list store and changes it; the list itself belongs to the layout. GUI thread.
class TfrmGeluiden : public QWidget {
    Q_OBJECT

  public:
    // The file the user picks to add; empty when cancelled.
    using FileChooser = std::function<std::string()>;
    // Called by "OK": the layout is modified.
    using Modified = std::function<void()>;

    TfrmGeluiden(SoundList& sounds, SoundPlayback& playback, Modified modified,
                 QWidget* parent = nullptr);

    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // The list again from the store, with its selection.
    void ShowList();

    QListWidget* lbGeluiden;
    QPushButton* btnZufuegen;
    QPushButton* btnLoeschen;
    QPushButton* btnSpielen;
    QPushButton* btnOk;

    void btnZufuegenClick();
    void btnLoeschenClick();

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    SoundList& sounds_;
    SoundPlayback& playback_;
    Modified modified_;
    FileChooser chooseFile_;
};
