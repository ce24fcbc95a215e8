#include "ui/GeluidSpeler.h"

#include <QSoundEffect>
#include <QThread>
#include <QUrl>

TGeluidSpeler::TGeluidSpeler(QObject* parent, GuiPlayer player)
    : QObject(parent), player_(std::move(player)) {}

TGeluidSpeler::~TGeluidSpeler() = default;

void TGeluidSpeler::PlayFile(const std::string& path) {
    if (QThread::currentThread() == thread()) {
        PlayOnGuiThread(path);
    } else {
        // Queued, not waited for: the worker goes on at once.
        QMetaObject::invokeMethod(this, [this, path] { PlayOnGuiThread(path); },
                                  Qt::QueuedConnection);
    }
}

void TGeluidSpeler::PlayOnGuiThread(const std::string& path) {
    if (player_) {
        player_(path);
        return;
    }
    if (!effect_) effect_ = std::make_unique<QSoundEffect>();
    // A new source stops the sound still playing; a file that cannot be read stays silent.
    effect_->stop();
    effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    effect_->play();
}
