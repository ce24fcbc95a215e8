#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "operation/GeluidSpelen.h"

class QSoundEffect;

// The program's sound player: a call from any thread starts the sound on the GUI thread, where
// Qt Multimedia plays it without waiting; a new sound replaces one still playing. The GUI-thread
// part can be replaced, so that tests need no sound device.
class TGeluidSpeler : public QObject, public SoundFilePlayer {
    Q_OBJECT

  public:
    using GuiPlayer = std::function<void(const std::string& path)>;

    // Without a player: Qt Multimedia's sound effect, made at the first sound.
    explicit TGeluidSpeler(QObject* parent = nullptr, GuiPlayer player = {});
    ~TGeluidSpeler() override;

    void PlayFile(const std::string& path) override;

  private:
    void PlayOnGuiThread(const std::string& path);

    GuiPlayer player_;
    std::unique_ptr<QSoundEffect> effect_;
};
